/*
 * Tests DevClock against FakeSong, a MusicTransport whose time moves only when a test calls
 * advance(). SetUp gives the clock 16 rows per second, 8 rows per beat and 4 beats per bar. Each
 * test drives the clock's pause, seek, mark, loop, speed, step and attach calls, then reads the
 * fake's public fields to see what the clock asked of the song. Those fields are its position,
 * playing flag, speed and seek count.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "app/DevClock.h"

namespace tyx::app {
namespace {

// A song of `length` seconds whose time passes only through advance(), at
// its speed while playing.
class FakeSong : public MusicTransport {
public:
    double position() override { return at; }
    double length() override { return songLength; }
    // A seek clears the ended flag, so a song held at its end can play again. The seek count lets
    // the loop test see how often the clock wrapped.
    void seek(double seconds) override {
        at = seconds;
        ended_ = false;
        ++seeks;
    }
    void setPlaying(bool on) override {
        playing = on;
        if (on) ended_ = false;
    }
    bool ended() override { return ended_; }
    // The speed is always recorded. The call reports failure only when the speed cannot change and
    // is not 1, which the speed test expects the clock to show as muted().
    bool setSpeed(double s) override {
        speed = s;
        return canChangeSpeed || s == 1.0;
    }
    // Position moves by wall time times speed and is clamped at the length. For example, with at
    // 59.3, length 59.4 and advance(1), at becomes 59.4, the song stops and is marked ended.
    void advance(double wallSeconds) {
        if (!playing) return;
        at += wallSeconds * speed;
        if (at >= songLength) {
            at = songLength;
            playing = false;
            ended_ = true;
        }
    }

    double at = 0;
    double songLength = 60;
    double speed = 1;
    bool playing = true;
    bool canChangeSpeed = true;
    int seeks = 0;

private:
    bool ended_ = false;
};

// 120 beats per minute, 8 rows per beat, 4 beats per bar: a beat is 0.5 s,
// a bar 2 s.
class DevClockTest : public testing::Test {
protected:
    void SetUp() override { clock.setTempo(16, 8, 4); }
    FakeSong song;
    DevClock clock{song};
};

TEST_F(DevClockTest, PauseHoldsTheSongAndResumePlaysOnFromThere) {
    song.advance(3.0);
    clock.setPaused(true);
    EXPECT_FALSE(song.playing);
    song.advance(2.0);
    EXPECT_DOUBLE_EQ(clock.seconds(), 3.0);
    clock.togglePause();
    EXPECT_TRUE(song.playing);
    song.advance(1.0);
    EXPECT_DOUBLE_EQ(clock.seconds(), 4.0);
    // 4 s at 16 rows per second is 64 rows, and 64 rows at 8 rows per beat is 8 beats.
    EXPECT_DOUBLE_EQ(clock.rows(), 64.0);
    EXPECT_DOUBLE_EQ(clock.beats(), 8.0);
}

// A beat is 0.5 s and a bar 2 s, and results are held to the song's 0 to 60 s. So 0.2 minus one
// beat gives 0, 59.8 plus one bar gives 60, and 1 minus three bars gives 0.
TEST_F(DevClockTest, SeeksMoveByBeatsAndBarsWithinTheSong) {
    const struct {
        double from;
        double beats, bars;
        double to;
    } cases[] = {
        {10, 1, 0, 10.5}, {10, -1, 0, 9.5}, {10, 0, 1, 12}, {10, 0, -1, 8},
        {0.2, -1, 0, 0},  {59.8, 0, 1, 60}, {1, 0, -3, 0},
    };
    for (const auto& c : cases) {
        song.at = c.from;
        if (c.beats != 0) clock.seekBeats(c.beats);
        if (c.bars != 0) clock.seekBars(c.bars);
        EXPECT_DOUBLE_EQ(song.at, c.to) << c.from << " " << c.beats << " " << c.bars;
    }
}

TEST_F(DevClockTest, SeekKeepsPauseAndReplaysAnEndedSong) {
    clock.setPaused(true);
    clock.seekBars(1);
    EXPECT_FALSE(song.playing);
    clock.setPaused(false);
    song.advance(100);
    // advance(100) leaves the song at 60 and ended, and only update() makes the clock notice and
    // pause.
    clock.update(); // ended: held at the end, paused
    EXPECT_TRUE(clock.paused());
    EXPECT_DOUBLE_EQ(clock.seconds(), 60);
    clock.seekBars(-1);
    EXPECT_DOUBLE_EQ(clock.seconds(), 58);
    clock.setPaused(false);
    song.advance(1);
    EXPECT_DOUBLE_EQ(clock.seconds(), 59);
}

TEST_F(DevClockTest, JumpsWalkTheLaneEntriesBothWays) {
    // Rows divided by 16 rows per second give the seconds in the comment. The entries are unsorted
    // and hold a duplicate, and the jumps from 1 s still visit 2, 10 and 30 in order, then find
    // nothing further.
    const std::vector<double> rows = {160, 32, 0, 32, 480}; // 10 s, 2 s, 0 s, again 2 s, 30 s
    clock.setMarks(rows);
    song.at = 1;
    EXPECT_TRUE(clock.jumpToMark(1));
    EXPECT_DOUBLE_EQ(song.at, 2);
    EXPECT_TRUE(clock.jumpToMark(1));
    EXPECT_DOUBLE_EQ(song.at, 10);
    EXPECT_TRUE(clock.jumpToMark(1));
    EXPECT_DOUBLE_EQ(song.at, 30);
    EXPECT_FALSE(clock.jumpToMark(1));
    EXPECT_DOUBLE_EQ(song.at, 30);
    // Just after an entry's start, "previous" goes to the one before it.
    song.at = 10.1;
    EXPECT_TRUE(clock.jumpToMark(-1));
    EXPECT_DOUBLE_EQ(song.at, 2);
    song.at = 11;
    EXPECT_TRUE(clock.jumpToMark(-1));
    EXPECT_DOUBLE_EQ(song.at, 10);
    song.at = 0.1;
    EXPECT_FALSE(clock.jumpToMark(-1));
}

TEST_F(DevClockTest, ALoopRangeRepeats) {
    song.at = 4;
    clock.setLoopStart();
    song.advance(0.5);
    clock.setLoopEnd();
    ASSERT_TRUE(clock.looping());
    // 200 frames of 1/60 s: the time stays in the range and goes round
    // every half second.
    for (int frame = 0; frame < 200; ++frame) {
        song.advance(1.0 / 60);
        clock.update();
        EXPECT_GE(clock.seconds(), 4.0);
        EXPECT_LT(clock.seconds(), 4.5);
    }
    // 200 frames of 1/60 s is about 3.3 s, so a 0.5 s range wraps about six times, each wrap a
    // seek.
    EXPECT_GE(song.seeks, 6);
    // A loop that reaches past the song's end starts over when the song ends.
    clock.clearLoop();
    EXPECT_FALSE(clock.looping());
    song.at = 59;
    clock.setLoopStart();
    song.at = 59.5;
    clock.setLoopEnd();
    // The loop end of 59.5 now lies past the song's length of 59.4. The song therefore ends before
    // reaching it, and update() must restart the loop at 59 and resume playing.
    song.songLength = 59.4; // the song got shorter on a reload
    song.at = 59.3;
    song.advance(1);
    clock.update();
    EXPECT_DOUBLE_EQ(clock.seconds(), 59);
    EXPECT_TRUE(song.playing);
}

TEST_F(DevClockTest, LoopBoundsNeverMakeAnEmptyRange) {
    const struct {
        const char* what;
        double start, end, newAt;
        bool setStart; // else the end is set at newAt
        bool startKept, endKept;
    } cases[] = {
        {"start before the end", 2, 6, 3, true, true, true},
        {"start at the end drops the end", 2, 6, 6, true, true, false},
        {"start after the end drops the end", 2, 6, 7, true, true, false},
        {"end after the start", 2, 6, 8, false, true, true},
        {"end at the start drops the start", 2, 6, 2, false, false, true},
        {"end before the start drops the start", 2, 6, 1, false, false, true},
    };
    for (const auto& c : cases) {
        clock.clearLoop();
        song.at = c.start;
        clock.setLoopStart();
        song.at = c.end;
        clock.setLoopEnd();
        song.at = c.newAt;
        if (c.setStart)
            clock.setLoopStart();
        else
            clock.setLoopEnd();
        EXPECT_EQ(clock.loopStart().has_value(), c.startKept) << c.what;
        EXPECT_EQ(clock.loopEnd().has_value(), c.endKept) << c.what;
        // The bound just set always takes the current time, while the other bound is dropped when
        // the two would meet or cross.
        EXPECT_EQ(c.setStart ? clock.loopStart() : clock.loopEnd(), c.newAt) << c.what;
    }
}

TEST_F(DevClockTest, SpeedGoesToTheSongOrMutesIt) {
    clock.setSpeed(2);
    EXPECT_DOUBLE_EQ(song.speed, 2);
    EXPECT_FALSE(clock.muted());
    song.advance(1);
    EXPECT_DOUBLE_EQ(clock.seconds(), 2);
    song.canChangeSpeed = false;
    clock.setSpeed(0.5);
    EXPECT_TRUE(clock.muted());
    clock.setSpeed(1);
    EXPECT_FALSE(clock.muted());
    // A speed of 100 is stored as 4.
    clock.setSpeed(100);
    EXPECT_DOUBLE_EQ(clock.speed(), 4);
}

TEST_F(DevClockTest, StepsMoveOnlyWhilePaused) {
    song.at = 1;
    // While playing, a step leaves the position unchanged.
    clock.step(0.02);
    EXPECT_DOUBLE_EQ(song.at, 1);
    clock.setPaused(true);
    clock.step(0.02);
    clock.step(0.02);
    EXPECT_DOUBLE_EQ(song.at, 1.04);
    EXPECT_FALSE(song.playing);
}

TEST_F(DevClockTest, AReplacedSongTakesTheClocksState) {
    clock.setSpeed(0.5);
    clock.setPaused(true);
    song = FakeSong{}; // what a reload gives: a new song at its start, speed 1
    song.playing = false;
    // attach() pushes the clock's time, speed and pause state onto the replaced song. A time past
    // the song's end is clamped to its length.
    clock.attach(12.5);
    EXPECT_DOUBLE_EQ(song.at, 12.5);
    EXPECT_DOUBLE_EQ(song.speed, 0.5);
    EXPECT_FALSE(song.playing);
    clock.setPaused(false);
    clock.attach(100); // past a shorter song's end: held at its end
    EXPECT_DOUBLE_EQ(song.at, 60);
    EXPECT_TRUE(song.playing);
}

TEST_F(DevClockTest, ABadTempoIsIgnored) {
    clock.setTempo(0, 8, 4);
    clock.setTempo(16, -1, 4);
    // Each call has one invalid argument: a zero, a negative or an infinite value. Each whole call
    // is ignored, so the tempo from SetUp remains.
    clock.setTempo(16, 8, std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(clock.rowsPerSecond(), 16);
    EXPECT_DOUBLE_EQ(clock.rowsPerBeat(), 8);
    EXPECT_DOUBLE_EQ(clock.beatsPerBar(), 4);
}

} // namespace
} // namespace tyx::app
