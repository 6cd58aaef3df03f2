/*
 * Passes the state of one scene to another through strings, as a broadcast would, and checks what
 * arrives. The sender writes a log of its visuals, light groups and shadow sources; the receiver
 * applies it and lists the ids it does not know, and a blueprint message for each of those makes
 * the copy. Marks tie a frame together: they are cleared first, set by what the log names, and
 * whatever is unmarked at the end is removed. The remaining tests cover the byte layout, older log
 * versions, size limits and damaged input.
 */
#include "Core/File/IOInterface.h"
#include "Core/Foundation/Config.h"
#include "Core/RWVisual/Scene.h"
#include "Support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

namespace
{
class VisualLogTest : public ::testing::Test
{
protected:
    VisualLogTest() : mySender(new Scene), myReceiver(new Scene) { Scene::SetActive(mySender.Get()); }
    ~VisualLogTest() override
    {
        // The active scene is unset before the sender is deleted, so that it never refers to a
        // scene that is gone.
        Scene::SetActive(nullptr);
        mySender.DeleteObject();
        myReceiver.DeleteObject();
    }

    // The caller has to keep the returned pointer: when the last one is dropped, the visual leaves
    // the sender and the next log no longer names it.
    GCPtr<Visual> Send(const Vector& position)
    {
        VisualBlueprint b;
        b.SetShape(kShapeBox);
        b.SetPosition(position);
        // A half in this one component makes the blueprint's colour recognisable on the receiver.
        b.myColour[2] = 0.5f;
        return mySender->CreateVisual(b);
    }

    // One frame of the broadcast: the log, the blueprints of the visuals the receiver
    // lacks, and the removal of those it no longer sees.
    void Deliver(int version = 4)
    {
        std::string log;
        mySender->WriteVisualLog(log);
        // Must come before the log is read, as reading sets the marks anew. Without it a visual
        // that has left the log would keep its mark from the frame before and stay.
        myReceiver->ClearRemoteMarks();
        std::vector<int> missing;
        myReceiver->ReadVisualLog(log, version, missing);
        // Copies made here count as marked, since they survive the removal below in the very frame
        // that creates them.
        for (int id : missing)
        {
            std::string message;
            mySender->WriteBlueprint(id, message);
            myReceiver->CreateRemoteVisuals(message);
        }
        myReceiver->RemoveUnmarkedRemotes();
    }

    // Declared before the scene pointers, so it is constructed before them and destroyed after
    // them.
    Testing::ScopedStore myStore;
    GCPtr<Scene> mySender;
    GCPtr<Scene> myReceiver;
};

std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte of 0x80 or more in a signed char would be negative and
    // index outside the digits.
    for (unsigned char c : bytes)
    {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Appends the floats as they lie in memory, four bytes each in the machine's own order, which is
// how the hand-made log below is put together.
std::string Bytes(std::initializer_list<float> values)
{
    std::string out;
    for (float v : values)
        out.append(reinterpret_cast<const char*>(&v), 4);
    return out;
}
} // namespace

TEST_F(VisualLogTest, NewSceneWritesItsOneLightGroup)
{
    // The string is not empty at the start, which shows that the writer appends: the 78 that leads
    // the expected text is this x.
    std::string log = "x";
    mySender->WriteVisualLog(log);
    EXPECT_EQ(Hex(log), "78"
                        "00000000"
                        "01000000"
                        "01CDCCCC3E6666663F00002042"
                        "0000C8420000F041019A99193FCDCCCC3E"
                        "00000000");
}

TEST_F(VisualLogTest, RemoteVisualsFollowTheSender)
{
    GCPtr<Visual> a = Send(Vector(1, 2, 3));
    GCPtr<Visual> b = Send(Vector(4, 5, 6));
    Deliver();
    ASSERT_EQ(myReceiver->GetRemoteVisualCount(), 2u);
    EXPECT_EQ(myReceiver->GetVisualCount(), 2);
    // The first id belongs to the copy of a, because a was sent first.
    GCPtr<Visual> copyOfA = myReceiver->FindVisual(myReceiver->GetVisualIds()[0]);
    EXPECT_EQ(copyOfA->GetPosition(), Vector(1, 2, 3));
    EXPECT_EQ(copyOfA->GetColour()[2], 0.5f);

    a->MoveTo(Vector(7, 8, 9));
    // Component 2 is the telling one: it is 0 on the sender now but still 0.5 on the copy.
    // Component 0 is 1 either way.
    a->SetColour(1, 0, 0, 1);
    Deliver();
    // A log of the current version moves; the colour came with the blueprint only.
    EXPECT_EQ(copyOfA->GetPosition(), Vector(7, 8, 9));
    EXPECT_EQ(copyOfA->GetColour()[0], 1.0f);
    EXPECT_EQ(copyOfA->GetColour()[2], 0.5f);

    // Hidden or gone on the sender: gone on the receiver.
    b->SetVisible(false);
    Deliver();
    EXPECT_EQ(myReceiver->GetRemoteVisualCount(), 1u);
    a.Reset();
    Deliver();
    EXPECT_EQ(myReceiver->GetRemoteVisualCount(), 0u);
    EXPECT_EQ(myReceiver->GetVisualCount(), 0);
    // The test still holds this pointer, yet the copy is gone: removal destroys a remote visual
    // whatever pointers refer to it.
    EXPECT_FALSE(copyOfA.IsValid());
}

TEST_F(VisualLogTest, GroupOffsetsShiftMatchingRemoteVisuals)
{
    GCPtr<Visual> a = Send(Vector(1, 1, 1));
    Deliver();
    GCPtr<Visual> copy = myReceiver->FindVisual(myReceiver->GetVisualIds()[0]);
    // 0x300 holds the bits 0x100 and 0x200, so both of those offsets apply and add up, while 0x400
    // matches nothing. The position 1,1,1 becomes 11,21,1.
    copy->SetFlags(0x300);
    myReceiver->SetVisualGroupOffset(0x100, Vector(10, 0, 0));
    myReceiver->SetVisualGroupOffset(0x200, Vector(0, 20, 0));
    myReceiver->SetVisualGroupOffset(0x400, Vector(0, 0, 99));
    Deliver();
    EXPECT_EQ(copy->GetPosition(), Vector(11, 21, 1));
    // A second offset for the same group replaces the first, and it is added to the position in
    // the log, not to where the copy stands: 1 + 5 gives 6, not 16.
    myReceiver->SetVisualGroupOffset(0x100, Vector(5, 0, 0));
    Deliver();
    EXPECT_EQ(copy->GetPosition(), Vector(6, 21, 1));
}

TEST_F(VisualLogTest, ShadowSourcesAndLightGroupsTravel)
{
    GroupLighting group;
    group.myEnabled = true;
    group.myAmbient = 0.25f;
    // Setting group 3 extends the list to the indices 0 to 3, which is why the receiver counts 4
    // although only one group was set.
    mySender->SetGroupLighting(3, group);
    const int source = mySender->CreateShadowSource(Vector(0, 10, 0), 0.5f);
    Deliver();
    EXPECT_EQ(myReceiver->GetGroupLightingCount(), 4u);
    EXPECT_EQ(myReceiver->GetGroupLighting(3).myAmbient, 0.25f);
    ASSERT_EQ(myReceiver->GetShadowSources().size(), 1u);
    EXPECT_EQ(myReceiver->GetShadowSources().begin()->second.myDarkness, 0.5f);

    // A source that moves keeps its first position on the receiver; one that goes, goes.
    mySender->DestroyShadowSource(source);
    // Replaced within one frame: the log names only the new source, so the old one stays unmarked
    // and is removed while the new one is added.
    mySender->CreateShadowSource(Vector(0, 20, 0), 0.75f);
    Deliver();
    ASSERT_EQ(myReceiver->GetShadowSources().size(), 1u);
    EXPECT_EQ(myReceiver->GetShadowSources().begin()->second.myDarkness, 0.75f);

    // The light part of the log is now passed over. Group 6 would have raised the count to 7, and
    // the shadow source gets no mark, so the removal takes it.
    SetConfigBool("visual_ignore_lights", true);
    mySender->SetGroupLighting(6, group);
    Deliver();
    EXPECT_EQ(myReceiver->GetGroupLightingCount(), 4u);
    EXPECT_TRUE(myReceiver->GetShadowSources().empty()) << "not marked, so removed";
}

TEST_F(VisualLogTest, OlderLogsCarryTheWholeLookAndCanBeRecoloured)
{
    GCPtr<Visual> a = Send(Vector());
    Deliver();
    const int remoteId = a->GetId();
    GCPtr<Visual> copy = myReceiver->FindVisual(myReceiver->GetVisualIds()[0]);

    // Builds a log of one visual by hand in the older layout: the count, the sender's id, ten
    // floats, three bytes, five floats, the flags, and two zero counts for the light groups and
    // shadow sources.
    auto oldLog = [&](std::int32_t flags)
    {
        std::string log;
        const std::uint32_t one = 1, zero = 0;
        log.append(reinterpret_cast<const char*>(&one), 4);
        log.append(reinterpret_cast<const char*>(&remoteId), 4);
        log += Bytes({1, 2, 3, 1, 0, 0, 0, 2, 2, 2});
        // The length is given because the middle byte is zero and would otherwise end the string
        // after one byte.
        log += std::string("\x01\x00\x01", 3);
        log += Bytes({0.0f, 0.1f, 0.2f, 0.3f, 0.4f});
        log.append(reinterpret_cast<const char*>(&flags), 4);
        log.append(reinterpret_cast<const char*>(&zero), 4);
        log.append(reinterpret_cast<const char*>(&zero), 4);
        return log;
    };
    struct Case
    {
        int version;
        bool recolour;
        int white;
        float red;
    };
    // The copy's red is the second of the five floats, 0.1, unless recolouring or white replaces
    // it.
    const Case cases[] = {
        {3, false, 0, 0.1f},
        {3, true, 0, 0.0f}, // group 2: the green colour
        {1, true, 0, 0.1f}, // recolouring is for versions 2 and 3
        {2, true, 1, 1.0f}, // white wins
    };
    // The same copy goes through all the cases, so each log has to overwrite the colour left by
    // the one before.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        SetConfigBool("recolour_vibbets", c.recolour);
        Config::SetValue<int>("white_visuals", c.white);
        myReceiver->ClearRemoteMarks();
        std::vector<int> missing;
        myReceiver->ReadVisualLog(oldLog(0x2002), c.version, missing);
        EXPECT_TRUE(missing.empty());
        EXPECT_EQ(copy->GetPosition(), Vector(1, 2, 3));
        EXPECT_EQ(copy->GetScale(), Vector(2, 2, 2));
        EXPECT_TRUE(copy->GetTransparent());
        EXPECT_EQ(copy->GetFlags(), 0x2002u);
        EXPECT_EQ(copy->GetColour()[0], c.red);
    }

    // Flagged entries are skipped when asked: the visual is then unmarked and removed.
    SetConfigBool("visual_ignore_flaged", true);
    myReceiver->ClearRemoteMarks();
    std::vector<int> missing;
    // The same entry with the flag 0x2000 was read in the loop above; only the setting makes the
    // reader pass over it.
    myReceiver->ReadVisualLog(oldLog(0x2000), 3, missing);
    myReceiver->RemoveUnmarkedRemotes();
    EXPECT_EQ(myReceiver->GetRemoteVisualCount(), 0u);
}

TEST_F(VisualLogTest, LogsAndMessagesMustFitTheBuffer)
{
    GCPtr<Visual> a = Send(Vector());
    std::string log;
    mySender->WriteVisualLog(log);
    // The limit is exclusive: a log exactly as long as the buffer is refused, and one spare byte
    // is enough.
    SetConfigDouble("log_buffer_size", static_cast<double>(log.size()));
    std::string again = "kept";
    const std::string message = Testing::MessageOf([&] { mySender->WriteVisualLog(again); });
    EXPECT_EQ(message, "The visual log of " + std::to_string(log.size()) +
                           " bytes does not fit the log_buffer_size of " + std::to_string(log.size()) +
                           " bytes.");
    EXPECT_EQ(again, "kept");
    SetConfigDouble("log_buffer_size", static_cast<double>(log.size() + 1));
    mySender->WriteVisualLog(again);
    // Only the log itself is measured. With the four bytes already in the string the total exceeds
    // the limit, and the write still succeeds.
    EXPECT_EQ(again, "kept" + log);

    // Zero is a limit like any other and does not mean unlimited, so even a single blueprint is
    // refused.
    SetConfigDouble("log_buffer_size", 0);
    std::string blueprint = "kept";
    EXPECT_NE(Testing::MessageOf([&] { mySender->WriteBlueprint(a->GetId(), blueprint); })
                  .find("blueprint message of"),
              std::string::npos);
    EXPECT_EQ(blueprint, "kept") << "a message that does not fit leaves the caller's text as it was";
}

TEST_F(VisualLogTest, TheLogGrowsWithItsVisualsUnlessABufferSizeIsSet)
{
    // Holds the visuals alive until the log is written.
    std::vector<GCPtr<Visual>> visuals;
    for (int i = 0; i < 2100; ++i)
        visuals.push_back(Send(Vector(static_cast<float>(i), 0, 0)));
    std::string log;
    mySender->WriteVisualLog(log);
    EXPECT_GT(log.size(), 65536u);
    std::vector<int> missing;
    // Read without the blueprint step, so nothing is created and all 2100 ids come back as
    // missing.
    myReceiver->ReadVisualLog(log, 4, missing);
    EXPECT_EQ(missing.size(), visuals.size()) << "every visual of the log is asked for";
}

TEST_F(VisualLogTest, BlueprintMessagesByNumberInText)
{
    GCPtr<Visual> a = Send(Vector(3, 2, 1));
    std::string message;
    // Leading spaces and the words after the number are ignored. A text without a number, or with
    // an id the scene does not have, writes nothing.
    mySender->WriteBlueprintFromText("  " + std::to_string(a->GetId()) + " please", message);
    ASSERT_GE(message.size(), 8u);
    std::int32_t length = 0, id = 0;
    std::memcpy(&length, message.data(), 4);
    std::memcpy(&id, message.data() + 4, 4);
    // The length in front does not count its own four bytes: a message of 60 bytes would say 56.
    EXPECT_EQ(static_cast<std::size_t>(length), message.size() - 4);
    EXPECT_EQ(id, a->GetId());

    std::string untouched = "same";
    mySender->WriteBlueprintFromText("Log", untouched);
    mySender->WriteBlueprintFromText("999999", untouched);
    EXPECT_EQ(untouched, "same");

    // The same id twice gives the visual made the first time, without reading on.
    GCPtr<Visual> first = myReceiver->CreateRemoteVisuals(message);
    // Eight bytes hold just the length and the id. With the body cut off, the call can succeed
    // only by finding the id before it looks for the rest.
    GCPtr<Visual> second = myReceiver->CreateRemoteVisuals(message.substr(0, 8));
    EXPECT_EQ(first.Get(), second.Get());
    EXPECT_EQ(first->GetPosition(), Vector(3, 2, 1));
}

TEST_F(VisualLogTest, DamagedLogsAreRefusedBeforeAnythingMoves)
{
    GCPtr<Visual> a = Send(Vector(1, 1, 1));
    Deliver();
    GCPtr<Visual> copy = myReceiver->FindVisual(myReceiver->GetVisualIds()[0]);
    // Makes the log differ from the copy, so that an entry applied before the damage is noticed
    // would show as 2,2,2.
    a->MoveTo(Vector(2, 2, 2));
    std::string log;
    mySender->WriteVisualLog(log);
    std::string huge = log;
    // Turns the leading count into the largest possible one, with far more entries than the bytes
    // that follow can hold.
    huge[0] = huge[1] = huge[2] = huge[3] = '\xff';
    // The first case lacks only its last byte, so the visual's entry is whole: the reader has to
    // check the log to its end before it applies anything.
    const std::string cases[] = {log.substr(0, log.size() - 1), log.substr(0, 10), huge, ""};
    for (const std::string& damaged : cases)
    {
        std::vector<int> missing;
        EXPECT_NE(Testing::MessageOf([&] { myReceiver->ReadVisualLog(damaged, 4, missing); }),
                  "(no exception)");
        EXPECT_EQ(copy->GetPosition(), Vector(1, 1, 1));
        EXPECT_EQ(myReceiver->GetGroupLightingCount(), 1u);
    }
    // Three bytes are too few even for the length field.
    EXPECT_NE(Testing::MessageOf([&] { myReceiver->CreateRemoteVisuals("abc"); }), "(no exception)");
}
