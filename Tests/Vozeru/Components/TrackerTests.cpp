// The tracker: free-d D1 and 0xA0 messages decoded, checksums checked, and messages framed out
// of the bytes arriving on a pseudo-terminal.
#include "TrackerTestSupport.h"
#include "Vozeru/Components/Tracker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
using Testing::A0;
using Testing::D1;
using Testing::FreeD;

// Pins down how raw tracker messages turn into camera samples and how they are picked out of a
// byte stream. The first tests hand finished messages straight to Tracker::Decode, with this
// helper expecting success before it returns the sample. The port tests write bytes to the master
// end of a terminal and let a Tracker opened on the slave collect them through ReadWithin, so
// there a message may arrive in pieces.
CameraSample Decoded(const std::vector<std::uint8_t>& message)
{
    CameraSample sample;
    EXPECT_EQ(Tracker::Decode(message.data(), static_cast<int>(message.size()), sample), Tracker::kOk);
    return sample;
}

TEST(TrackerTest, FreeDFieldsBecomeDegreesAndMetresInTheEngineFrame)
{
    FreeD fields;
    // Angles run at 32768 counts a degree and change sign, so 65536 gives -2; lengths run at 64000
    // counts a metre, so 128000 gives 2.
    fields.pan = 65536;
    fields.tilt = -32768;
    fields.roll = 32768;
    fields.x = -64000;
    fields.y = 64000;
    fields.z = 128000;
    fields.zoom = 0x03FFFF;
    fields.focus = 0x01FFFF;
    CameraSample sample = Decoded(D1(fields));
    EXPECT_DOUBLE_EQ(sample.myPan, -2.0);
    EXPECT_DOUBLE_EQ(sample.myTilt, -1.0);
    EXPECT_DOUBLE_EQ(sample.myRoll, -1.0);
    EXPECT_DOUBLE_EQ(sample.myX, -1.0);
    EXPECT_DOUBLE_EQ(sample.myY, 2.0) << "the head's height is the engine's y";
    EXPECT_DOUBLE_EQ(sample.myZ, -1.0) << "the head's Y runs along the engine's -z";
    EXPECT_EQ(sample.myZoom, -1);
    EXPECT_EQ(sample.myFocus, 131071);

    // Bits 18-23 of the lens fields carry nothing.
    fields.zoom = 0xFC0005;
    // 0x020000 is the sign bit of an 18-bit number, hence -131072; of the zoom above only the low
    // bits, 5, remain.
    fields.focus = 0x020000;
    sample = Decoded(D1(fields));
    EXPECT_EQ(sample.myZoom, 5);
    EXPECT_EQ(sample.myFocus, -131072);
}

TEST(TrackerTest, PanTiltMessagesAreWrappedIntoHalfTurns)
{
    // The expected angle is (524287 - field) / 900, moved by whole turns into -180 to 180: field 0
    // gives 582.54, less 720 is -137.46. The last two cases agree because only the low 20 bits
    // count.
    const struct
    {
        std::uint32_t myField;
        double myDegrees;
    } cases[] = {{0, 524287.0 / 900 - 720},
                 {524287, 0.0},
                 {524287 - 900, 1.0},
                 {0xFFFFFF, -(524288.0 / 900) + 720},
                 {0x1000000 - 1 - 0xF00000, -(524288.0 / 900) + 720}};
    for (const auto& each : cases)
    {
        CameraSample sample = Decoded(A0(each.myField, 524287, 0x000007, 0x03FFFE));
        EXPECT_NEAR(sample.myPan, each.myDegrees, 1e-9) << each.myField;
        EXPECT_DOUBLE_EQ(sample.myTilt, 0.0);
        EXPECT_EQ(sample.myZoom, 7);
        EXPECT_EQ(sample.myFocus, -2);
        EXPECT_EQ(sample.myX, 0.0);
    }
    EXPECT_NEAR(Decoded(A0(0, 0, 0, 0)).myPan, -137.4588889, 1e-6);
}

TEST(TrackerTest, DamagedOrUnknownMessagesAreNotDecoded)
{
    std::vector<std::uint8_t> message = D1(FreeD());
    CameraSample sample;
    // Byte 5 is the top byte of tilt; it goes from 0 to 0x10, so the checksum would have to be
    // 0x5E and not the 0x6E sent.
    message[5] ^= 0x10;
    EXPECT_EQ(Tracker::Decode(message.data(), 29, sample), Tracker::kChecksumFailed);
    std::vector<std::uint8_t> short_ = A0(1, 2, 3, 4);
    short_.back() ^= 1;
    EXPECT_EQ(Tracker::Decode(short_.data(), 15, sample), Tracker::kChecksumFailed);
    // The checksum is still broken here, yet the answer is kNoMessage: the length is judged first.
    EXPECT_EQ(Tracker::Decode(message.data(), 15, sample), Tracker::kNoMessage) << "a D1 of the wrong length";
    EXPECT_EQ(Tracker::Decode(message.data(), 0, sample), Tracker::kNoMessage);
}

class TrackerPortTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(myPty.IsOpen());
        std::string error;
        ASSERT_EQ(myTracker.Open(myPty.SlaveName(), error), Tracker::kOk) << error;
    }

    // Reads until a status other than "no message" comes. The bound is a guard against a hang,
    // not a measure: the bytes are already written, and a busy machine may be slow to run us.
    int ReadWithin(CameraSample& sample)
    {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int status = Tracker::kNoMessage;
        while (status == Tracker::kNoMessage && std::chrono::steady_clock::now() < until)
        {
            myTracker.WaitForInput(20);
            // A status other than kNoMessage ends the loop, a failed checksum included; once the
            // time is up, kNoMessage is what the caller gets.
            status = myTracker.Read(sample);
        }
        return status;
    }

    // Declared before the tracker, so it is destroyed after it and the terminal outlasts its
    // reader.
    Testing::PtyPair myPty;
    Tracker myTracker{true, false, false};
};

TEST_F(TrackerPortTest, TheNewestCompleteMessageIsReadAndAPartOneWaits)
{
    CameraSample sample;
    EXPECT_EQ(myTracker.Read(sample), Tracker::kNoMessage);
    FreeD first;
    first.zoom = 1;
    FreeD second;
    second.zoom = 2;
    // Noise before the first header, with neither 0xD1 nor 0xA0 in it, which the tracker has to
    // skip.
    std::vector<std::uint8_t> bytes = {0x00, 0x7F, 0x33};
    for (const auto& message : {D1(first), D1(second)})
        bytes.insert(bytes.end(), message.begin(), message.end());
    FreeD third;
    third.zoom = 3;
    std::vector<std::uint8_t> last = D1(third);
    // Ten of the 29 bytes: the header, pan, tilt and two bytes of roll.
    bytes.insert(bytes.end(), last.begin(), last.begin() + 10);
    ASSERT_TRUE(myPty.Write(bytes));
    ASSERT_EQ(ReadWithin(sample), Tracker::kOk);
    // Both whole messages may not have arrived in one read; the last one read is never older.
    if (sample.myZoom == 1)
    {
        ASSERT_EQ(ReadWithin(sample), Tracker::kOk);
    }
    EXPECT_EQ(sample.myZoom, 2);
    EXPECT_EQ(myTracker.Read(sample), Tracker::kNoMessage);
    // The other 19 bytes make a message only if the tracker kept the first ten across the reads
    // before.
    ASSERT_TRUE(myPty.Write(std::vector<std::uint8_t>(last.begin() + 10, last.end())));
    ASSERT_EQ(ReadWithin(sample), Tracker::kOk);
    EXPECT_EQ(sample.myZoom, 3);
}

TEST_F(TrackerPortTest, AWrongChecksumIsReportedAndAClosedPortRefusesToRead)
{
    std::vector<std::uint8_t> message = A0(1, 2, 3, 4);
    // The middle byte of pan goes from 0 to 1 while the checksum stays as it was.
    message[3] ^= 0x01;
    ASSERT_TRUE(myPty.Write(message));
    CameraSample sample;
    EXPECT_EQ(ReadWithin(sample), Tracker::kChecksumFailed);
    myTracker.Close();
    EXPECT_EQ(myTracker.Read(sample), Tracker::kNotOpen);
    std::string error;
    EXPECT_EQ(myTracker.Open(myPty.SlaveName(), error), Tracker::kOk) << "the port opens again: " << error;
    myTracker.Close();
    EXPECT_EQ(myTracker.Open("/nonexistent/tty", error), Tracker::kOpenFailed);
    EXPECT_NE(error.find("/nonexistent/tty"), std::string::npos);
}
} // namespace
