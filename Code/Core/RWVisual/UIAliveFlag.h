// Lets a widget's handler learn whether the widget still exists after it told its listener:
// a script's handler may destroy the widget whose event it is handling.
#pragma once

#include <memory>

class UIAliveFlag
{
public:
    UIAliveFlag() : myAlive(std::make_shared<bool>(true)) {}
    ~UIAliveFlag() { *myAlive = false; }
    UIAliveFlag(const UIAliveFlag&) = delete;
    UIAliveFlag& operator=(const UIAliveFlag&) = delete;

    // True for as long as the owner exists.
    std::shared_ptr<const bool> Watch() const { return myAlive; }

private:
    std::shared_ptr<bool> myAlive;
};
