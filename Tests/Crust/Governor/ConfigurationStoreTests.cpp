/*
 * Sets and reads configuration values through Config::ourCurrentInterface, the shared pointer that
 * decides which store a call reaches, a world's own or the governor's. A lookup that misses in a
 * world goes on to the governor. The tests rely on a new world becoming current as it is
 * constructed, so the order of constructions and MakeCurrent calls decides where each value lands.
 */
#include "Atmosphere/Wendax/WendaxWorld/World.h"
#include "Crust/Governor/Governor.h"

#include <gtest/gtest.h>

TEST(ConfigurationStoreTest, AWorldValueHidesTheGovernorsWhileTheWorldIsCurrent)
{
    Governor& governor = Governor::Instance();
    governor.MakeCurrent();
    Config::SetValue<double>("simulation_stepsize", 0.005);
    Config::SetValue<std::string>("texture_path", "Textures");

    {
        World world;
        EXPECT_EQ(Config::ourCurrentInterface, &world);
        EXPECT_EQ(Config::GetValue<double>("simulation_stepsize", 0.0), 0.005)
            << "falls back to the governor";

        Config::SetValue<double>("simulation_stepsize", 0.01);
        EXPECT_EQ(Config::GetValue<double>("simulation_stepsize", 0.0), 0.01);
        EXPECT_EQ(GetConfigString("texture_path", ""), "Textures");

        governor.MakeCurrent();
        EXPECT_EQ(Config::GetValue<double>("simulation_stepsize", 0.0), 0.005)
            << "the world wrote its own map";
        // The block must end with the world current, since the checks after it are about tearing
        // down the current store.
        Config::ourCurrentInterface = &world;
    }
    EXPECT_EQ(Config::ourCurrentInterface, nullptr) << "a world's teardown leaves no store current";
    // With no store current, even the governor's 0.005 is out of reach and the default comes back.
    EXPECT_TRUE(Config::GetValue<double>("simulation_stepsize", -1.0) == -1.0);
    governor.MakeCurrent();
    EXPECT_EQ(Config::GetValue<double>("simulation_stepsize", 0.0), 0.005);
}

TEST(ConfigurationStoreTest, TwoWorldsKeepTheirOwnValues)
{
    Governor::Instance().MakeCurrent();
    World first;
    Config::SetValue<double>("gravity", -9.81);
    World second;
    Config::SetValue<double>("gravity", -1.6);
    Config::ourCurrentInterface = &first;
    EXPECT_EQ(Config::GetValue<double>("gravity", 0.0), -9.81);
    Config::ourCurrentInterface = &second;
    EXPECT_EQ(Config::GetValue<double>("gravity", 0.0), -1.6);
    Governor::Instance().MakeCurrent();
    EXPECT_EQ(Config::GetValue<double>("gravity", 0.0), 0.0);
}
