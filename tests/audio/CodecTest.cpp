#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <span>

#include "audio/Codec.h"
#include "audio/SynthFixtures.h"

namespace tyx::audio {
namespace {

constexpr int rate = 44100;

const FileFormat allFormats[] = {FileFormat::Wav, FileFormat::Flac, FileFormat::OggVorbis, FileFormat::OggOpus,
                                 FileFormat::Mp3};

std::string formatName(const testing::TestParamInfo<FileFormat>& info) { return fileFormatName(info.param); }

class CodecFormatTest : public testing::TestWithParam<FileFormat> {};

// Every format is written to memory and decoded back from memory to the same
// duration at the output rate (Opus is written at 48 kHz and converted),
// exact to the frame: the lossy coders' delay and padding are taken off by
// their gapless information.
TEST_P(CodecFormatTest, DecodesFromMemoryToTheRightDuration) {
    const double seconds = 1.5;
    std::vector<uint8_t> file = test::encodedTone(GetParam(), seconds);
    ASSERT_FALSE(file.empty()) << "cannot write " << fileFormatName(GetParam()) << " with this libsndfile";
    Pcm pcm;
    std::string error;
    ASSERT_TRUE(decodeAudio(file, rate, pcm, error)) << error;
    EXPECT_EQ(pcm.frequency, rate);
    EXPECT_NEAR(double(pcm.frameCount()), seconds * rate, 1.0);
}

// The tone comes back as a tone: its level in the middle of the sound is that
// of the 0.5 sine written (RMS 0.354), on both sides, for every coder.
TEST_P(CodecFormatTest, KeepsTheSignal) {
    std::vector<uint8_t> file = test::encodedTone(GetParam(), 1.0, 2, 440.0, 0.5f);
    ASSERT_FALSE(file.empty());
    Pcm pcm;
    std::string error;
    ASSERT_TRUE(decodeAudio(file, rate, pcm, error)) << error;
    double sum[2] = {0, 0};
    const size_t from = pcm.frameCount() / 4, to = pcm.frameCount() * 3 / 4;
    for (size_t i = from; i < to; ++i)
        for (size_t c = 0; c < 2; ++c)
            sum[c] += double(pcm.samples[i * 2 + c]) * pcm.samples[i * 2 + c];
    for (double s : sum)
        EXPECT_NEAR(std::sqrt(s / double(to - from)), 0.5 / std::sqrt(2.0), 0.02);
}

// Cutting a file anywhere must never crash or read out of range (run under
// AddressSanitizer). A cut inside the headers fails; a cut in the audio
// either fails or gives no more than the whole sound. WAV and FLAC declare
// their length, so any cut in their audio is detected and fails.
TEST_P(CodecFormatTest, EveryCutFailsCleanlyOrDecodesLess) {
    std::vector<uint8_t> file = test::encodedTone(GetParam(), 0.25, 1);
    ASSERT_FALSE(file.empty());
    Pcm whole;
    std::string error;
    ASSERT_TRUE(decodeAudio(file, rate, whole, error)) << error;
    const bool declaresLength = GetParam() == FileFormat::Wav || GetParam() == FileFormat::Flac;
    const size_t step = std::max<size_t>(1, file.size() / 300);
    for (size_t size = 0; size < file.size(); size += (size < 64 ? 1 : step)) {
        Pcm pcm;
        const bool ok = decodeAudio(std::span(file.data(), size), rate, pcm, error);
        if (size < 44) {
            EXPECT_FALSE(ok) << "cut at " << size;
        }
        if (ok) {
            EXPECT_LE(pcm.frameCount(), whole.frameCount()) << "cut at " << size;
            EXPECT_FALSE(declaresLength) << "a cut at " << size << " was not noticed";
        } else {
            EXPECT_TRUE(pcm.samples.empty());
        }
    }
}

// Damaged bytes anywhere, the headers included, give a failure or some
// bounded sound, never a crash, an overread or a leak (run under the
// sanitizers). A fixed pseudo-random choice of places and values.
TEST_P(CodecFormatTest, DamagedBytesFailCleanlyOrDecodeBounded) {
    const std::vector<uint8_t> file = test::encodedTone(GetParam(), 0.25, 2);
    ASSERT_FALSE(file.empty());
    uint32_t state = 2024;
    auto next = [&state] { return state = state * 1664525u + 1013904223u; };
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> damaged = file;
        // Half the rounds hit the first 512 bytes, where the headers are.
        const size_t span = round % 2 ? damaged.size() : std::min<size_t>(512, damaged.size());
        for (int k = 0; k < 1 + round % 4; ++k)
            damaged[(next() >> 8) % span] ^= uint8_t(1 + (next() >> 24) % 255);
        Pcm pcm;
        std::string error;
        if (decodeAudio(damaged, rate, pcm, error)) {
            EXPECT_LE(double(pcm.frameCount()), maxDecodedSeconds * rate) << "round " << round;
        } else {
            EXPECT_TRUE(pcm.samples.empty()) << "round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, CodecFormatTest, testing::ValuesIn(allFormats), formatName);

// Inputs that are not audio at all, each failing without a crash.
TEST(CodecTest, RejectsDataThatIsNotAudio) {
    std::vector<uint8_t> zeros(4096, 0);
    std::vector<uint8_t> text(4096);
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = uint8_t("the quick brown fox "[i % 20]);
    std::vector<uint8_t> noise(8192);
    uint32_t state = 12345;
    for (uint8_t& byte : noise)
        byte = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
    // A RIFF header whose format chunk claims 0 channels.
    std::vector<uint8_t> badWav = test::encodedTone(FileFormat::Wav, 0.1, 1);
    ASSERT_GT(badWav.size(), 24u);
    badWav[22] = 0;
    badWav[23] = 0;
    const struct {
        const char* what;
        std::vector<uint8_t> data;
    } cases[] = {
        {"empty", {}}, {"zeros", zeros}, {"text", text}, {"noise", noise}, {"wav with no channels", badWav},
    };
    for (const auto& c : cases) {
        Pcm pcm;
        std::string error;
        EXPECT_FALSE(decodeAudio(c.data, rate, pcm, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_TRUE(pcm.samples.empty()) << c.what;
    }
}

// A WAV whose header declares a huge data chunk over a few real bytes: the
// declared size is not trusted for allocation and the short data fails.
TEST(CodecTest, AHeaderClaimingHugeDataIsNotTrusted) {
    std::vector<uint8_t> wav = test::encodedTone(FileFormat::Wav, 0.05, 2);
    ASSERT_GT(wav.size(), 44u);
    const uint32_t huge = 0x7ffffff0u;
    std::memcpy(wav.data() + 40, &huge, 4); // "data" chunk size of the canonical 44-byte header
    Pcm pcm;
    std::string error;
    EXPECT_FALSE(decodeAudio(wav, rate, pcm, error));
}

// Mono is spread to both sides, and rates are converted keeping the duration.
TEST(CodecTest, ConvertsChannelsAndRate) {
    const struct {
        int channels;
        int frequency;
    } cases[] = {
        {1, 44100}, // mono copied to left and right
        {2, 22050}, // up-sampled: twice the frames
        {1, 48000}, // down-sampled
        {6, 44100}, // the first two of six channels are kept
    };
    for (const auto& c : cases) {
        std::vector<float> tone = test::sineTone(0.5, 300.0, c.channels, c.frequency);
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(encodeAudio(tone, c.channels, c.frequency, FileFormat::Wav, file, error)) << error;
        Pcm pcm;
        ASSERT_TRUE(decodeAudio(file, rate, pcm, error)) << error;
        EXPECT_NEAR(double(pcm.frameCount()), 0.5 * rate, 1.0) << c.channels << " channels at " << c.frequency;
        for (size_t i = 0; i < pcm.frameCount(); i += 97)
            ASSERT_FLOAT_EQ(pcm.samples[i * 2], pcm.samples[i * 2 + 1]) << c.channels << " ch, frame " << i;
        // The interpolated tone keeps its shape: frame k is the sine at k / rate.
        const size_t k = pcm.frameCount() / 3;
        EXPECT_NEAR(pcm.samples[k * 2], 0.5 * std::sin(2.0 * std::numbers::pi * 300.0 * double(k) / rate), 0.01)
            << c.channels << " channels at " << c.frequency;
    }
}

// Silence compresses to almost nothing: a small FLAC file can describe more
// sound than we are willing to hold. It fails instead of allocating.
TEST(CodecTest, RefusesSoundsLongerThanTheLimit) {
    const int lowRate = 8000;
    std::vector<float> silence(size_t((maxDecodedSeconds + 1.0) * lowRate), 0.0f);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(encodeAudio(silence, 1, lowRate, FileFormat::Flac, file, error)) << error;
    Pcm pcm;
    EXPECT_FALSE(decodeAudio(file, rate, pcm, error));
    EXPECT_TRUE(pcm.samples.empty());
}

// Regression: libvorbis' encoder overflowed the stack when libsndfile handed
// it three minutes of stereo in one write.
TEST(CodecTest, EncodesMinutesOfSoundInOneCall) {
    std::vector<float> silence(size_t(180 * 44100) * 2, 0.0f);
    std::vector<uint8_t> file;
    std::string error;
    ASSERT_TRUE(encodeAudio(silence, 2, 44100, FileFormat::OggVorbis, file, error)) << error;
    Pcm pcm;
    ASSERT_TRUE(decodeAudio(file, rate, pcm, error)) << error;
    EXPECT_NEAR(double(pcm.frameCount()), 180.0 * rate, 1152.0);
}

TEST(CodecTest, RejectsInvalidRequests) {
    std::vector<uint8_t> wav = test::encodedTone(FileFormat::Wav, 0.1);
    Pcm pcm;
    std::string error;
    EXPECT_FALSE(decodeAudio(wav, 0, pcm, error)); // no output rate
    std::vector<uint8_t> out;
    std::vector<float> samples(100, 0.0f);
    EXPECT_FALSE(encodeAudio(samples, 0, rate, FileFormat::Wav, out, error));
    EXPECT_FALSE(encodeAudio(samples, 2, 44100, FileFormat::OggOpus, out, error)); // Opus has no 44.1 kHz
    EXPECT_TRUE(out.empty());
}

} // namespace
} // namespace tyx::audio
