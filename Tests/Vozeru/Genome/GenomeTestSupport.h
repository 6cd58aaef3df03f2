// What the genome tests share: a temporary folder that also takes the error log, a trace
// recorder with the error dialogs off, documents parsed from text, and a tree as one line of
// text for comparisons.
#pragma once

#include "Core/File/TestSupport.h"
#include "Support/TraceRecorder.h"
#include "Vozeru/Genome/GenomeNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class GenomeTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return myFolder / name; }
    std::string Write(const std::string& name, const std::string& content) const;

    // The document's tree; fails the test when it does not parse.
    static std::unique_ptr<GenomeNode> Parse(const std::string& xml);
    // Name, attributes in name order and children, nested in brackets.
    static std::string Shape(const GenomeNode* node);

    FileTest::TempDir myFolder;
    Testing::TraceRecorder myTraces;

private:
    bool myDialogs = false;
};
