#include "audio/Codec.h"

#include <ogg/ogg.h>
#include <sndfile.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tyx::audio {
namespace {

// libsndfile's virtual I/O over a byte range (reading) or a growing vector
// (writing). Positions are clamped to the data so that a corrupt header
// asking for a seek far past the end cannot make us read out of range.
struct MemoryFile {
    const uint8_t* data = nullptr;
    sf_count_t size = 0;
    std::vector<uint8_t>* sink = nullptr; // set when writing
    sf_count_t position = 0;

    sf_count_t length() const { return sink ? sf_count_t(sink->size()) : size; }
    const uint8_t* bytes() const { return sink ? sink->data() : data; }
};

MemoryFile& fileOf(void* user) { return *static_cast<MemoryFile*>(user); }

sf_count_t memoryLength(void* user) { return fileOf(user).length(); }

sf_count_t memorySeek(sf_count_t offset, int whence, void* user) {
    MemoryFile& file = fileOf(user);
    sf_count_t base = 0;
    switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = file.position; break;
    case SEEK_END: base = file.length(); break;
    default: return -1;
    }
    // Guard the addition against overflow from a hostile offset.
    if ((offset > 0 && base > std::numeric_limits<sf_count_t>::max() - offset) || base + offset < 0) return -1;
    const sf_count_t target = base + offset;
    // Reading never goes past the end; writing may seek past it (the gap is
    // filled with zeros on the next write).
    file.position = file.sink ? target : std::min(target, file.length());
    return file.position;
}

sf_count_t memoryRead(void* destination, sf_count_t count, void* user) {
    MemoryFile& file = fileOf(user);
    if (count <= 0 || file.position >= file.length()) return 0;
    const sf_count_t n = std::min(count, file.length() - file.position);
    std::copy_n(file.bytes() + file.position, size_t(n), static_cast<uint8_t*>(destination));
    file.position += n;
    return n;
}

sf_count_t memoryWrite(const void* source, sf_count_t count, void* user) {
    MemoryFile& file = fileOf(user);
    if (!file.sink || count <= 0) return 0;
    const size_t end = size_t(file.position + count);
    if (file.sink->size() < end) file.sink->resize(end);
    const auto* bytes = static_cast<const uint8_t*>(source);
    std::copy_n(bytes, size_t(count), file.sink->data() + file.position);
    file.position += count;
    return count;
}

sf_count_t memoryTell(void* user) { return fileOf(user).position; }

SF_VIRTUAL_IO memoryIo() { return SF_VIRTUAL_IO{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell}; }

// Appends the first two channels of `frames` interleaved frames (mono
// duplicated) to `out`.
void appendStereo(const float* in, sf_count_t frames, int channels, std::vector<float>& out) {
    for (sf_count_t i = 0; i < frames; ++i) {
        const float* frame = in + i * channels;
        out.push_back(frame[0]);
        out.push_back(channels > 1 ? frame[1] : frame[0]);
    }
}

// Linear interpolation from `from` Hz to `to` Hz. The output keeps the
// duration: frame k takes the input at k * from / to.
std::vector<float> resampleLinear(const std::vector<float>& in, int from, int to) {
    const size_t inFrames = in.size() / 2;
    const auto outFrames = size_t(double(inFrames) * double(to) / double(from));
    std::vector<float> out(outFrames * 2);
    const double step = double(from) / double(to);
    for (size_t k = 0; k < outFrames; ++k) {
        const double x = double(k) * step;
        const auto i = size_t(x);
        const size_t j = std::min(i + 1, inFrames - 1);
        const auto t = float(x - double(i));
        for (size_t c = 0; c < 2; ++c)
            out[k * 2 + c] = in[i * 2 + c] + (in[j * 2 + c] - in[i * 2 + c]) * t;
    }
    return out;
}

// libsndfile trusts the file length over a RIFF header's data size and
// reads a cut WAV as a shorter sound, noting the mismatch in its log as
// "data : <declared> (should be <present>)". A cut file is refused rather than
// played short. Sizes 0 and 0xFFFFFFFF are what streaming writers leave when
// they cannot go back to fill in the size, and are accepted.
bool riffDataCut(SNDFILE* file) {
    std::vector<char> log(16384);
    sf_command(file, SFC_GET_LOG_INFO, log.data(), int(log.size()));
    const char* line = std::strstr(log.data(), "\ndata : ");
    if (!line) return false;
    unsigned long long declared = 0, present = 0;
    if (std::sscanf(line, "\ndata : %llu (should be %llu)", &declared, &present) != 2) return false;
    return declared > present && declared != 0xffffffffull;
}

enum class OggVorbisHeaders { NotVorbis, Valid, Invalid };

// Checks the three header packets of an Ogg file's first stream with
// libvorbis itself. libsndfile leaks its Vorbis set-up whenever these are
// cut or damaged, so such files are refused before it sees them. Files
// whose first stream is not Vorbis (Opus, FLAC in Ogg, not Ogg at all) are
// left to libsndfile.
OggVorbisHeaders checkOggVorbisHeaders(std::span<const uint8_t> data) {
    if (data.size() < 4 || std::memcmp(data.data(), "OggS", 4) != 0) return OggVorbisHeaders::NotVorbis;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    ogg_stream_state stream{};
    bool streamMade = false;
    vorbis_info info;
    vorbis_comment comment;
    vorbis_info_init(&info);
    vorbis_comment_init(&comment);
    OggVorbisHeaders result = OggVorbisHeaders::Invalid;
    int headers = 0;
    size_t fed = 0;
    constexpr size_t pieceBytes = 1 << 16; // headers sit in the first pages: feed only what they need
    while (headers < 3) {
        ogg_page page;
        const int got = ogg_sync_pageout(&sync, &page);
        if (got == 0) {
            if (fed >= data.size()) break; // cut inside the headers
            const size_t n = std::min(pieceBytes, data.size() - fed);
            char* buffer = ogg_sync_buffer(&sync, long(n));
            if (!buffer) break;
            std::memcpy(buffer, data.data() + fed, n);
            ogg_sync_wrote(&sync, long(n));
            fed += n;
            continue;
        }
        if (got < 0) continue; // skipped damaged bytes
        if (!streamMade) {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            streamMade = true;
        }
        if (ogg_stream_pagein(&stream, &page) != 0) continue; // another stream's page
        ogg_packet packet;
        while (headers < 3 && ogg_stream_packetout(&stream, &packet) == 1) {
            if (headers == 0 && !vorbis_synthesis_idheader(&packet)) {
                result = OggVorbisHeaders::NotVorbis;
                headers = 4; // leave both loops
                break;
            }
            if (vorbis_synthesis_headerin(&info, &comment, &packet) != 0) {
                headers = 4;
                break;
            }
            ++headers;
        }
    }
    if (headers == 3) result = OggVorbisHeaders::Valid;
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    if (streamMade) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return result;
}

bool fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

// Reads every frame of an open file as stereo. `limitFrames` is in the
// file's own rate.
bool readAll(SNDFILE* file, const SF_INFO& info, sf_count_t limitFrames, std::vector<float>& out, std::string& error) {
    constexpr sf_count_t chunkFrames = 1024; // libsndfile allows up to 1024 channels: at most 4 MB
    std::vector<float> chunk(size_t(chunkFrames * info.channels));
    sf_count_t total = 0;
    for (;;) {
        const sf_count_t n = sf_readf_float(file, chunk.data(), chunkFrames);
        if (n <= 0) break;
        total += n;
        if (total > limitFrames) return fail(error, "longer than the longest sound accepted");
        appendStereo(chunk.data(), n, info.channels, out);
    }
    if (sf_error(file) != SF_ERR_NO_ERROR) return fail(error, sf_strerror(file));
    if (total == 0) return fail(error, "no audio frames");
    // A header that promises more frames than the data holds means the file
    // was cut short. (A length of SF_COUNT_MAX means "unknown".)
    if (info.frames > 0 && info.frames != SF_COUNT_MAX && total < info.frames)
        return fail(error, "truncated: " + std::to_string(total) + " of " + std::to_string(info.frames) + " frames");
    return true;
}

} // namespace

bool decodeAudio(std::span<const uint8_t> data, int frequency, Pcm& out, std::string& error) {
    out = Pcm{};
    if (frequency <= 0) return fail(error, "invalid output frequency");
    if (data.empty()) return fail(error, "no data");
    if (checkOggVorbisHeaders(data) == OggVorbisHeaders::Invalid)
        return fail(error, "Ogg Vorbis headers cut short or damaged");
    MemoryFile memory{data.data(), sf_count_t(data.size())};
    SF_VIRTUAL_IO io = memoryIo();
    SF_INFO info{};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, &memory);
    if (!file) return fail(error, sf_strerror(nullptr));
    bool ok = true;
    if (info.channels < 1 || info.samplerate < 1 || info.samplerate > 1'000'000) {
        ok = fail(error, "unsupported channel count or sample rate");
    } else if (riffDataCut(file)) {
        ok = fail(error, "truncated: the data is shorter than its header says");
    } else {
        const auto limit = sf_count_t(maxDecodedSeconds * info.samplerate);
        ok = readAll(file, info, limit, out.samples, error);
    }
    sf_close(file);
    if (ok && info.samplerate != frequency) out.samples = resampleLinear(out.samples, info.samplerate, frequency);
    if (ok && out.samples.empty()) ok = fail(error, "no audio frames");
    if (!ok) {
        out.samples = {};
        return false;
    }
    out.frequency = frequency;
    return true;
}

const char* fileFormatName(FileFormat format) {
    switch (format) {
    case FileFormat::Wav: return "wav";
    case FileFormat::Flac: return "flac";
    case FileFormat::OggVorbis: return "ogg";
    case FileFormat::OggOpus: return "opus";
    case FileFormat::Mp3: return "mp3";
    }
    return "?";
}

bool encodeAudio(std::span<const float> samples, int channels, int frequency, FileFormat format,
                 std::vector<uint8_t>& out, std::string& error) {
    out.clear();
    if (channels < 1 || frequency < 1) return fail(error, "invalid channel count or frequency");
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = frequency;
    switch (format) {
    case FileFormat::Wav: info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16; break;
    case FileFormat::Flac: info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16; break;
    case FileFormat::OggVorbis: info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS; break;
    case FileFormat::OggOpus: info.format = SF_FORMAT_OGG | SF_FORMAT_OPUS; break;
    case FileFormat::Mp3: info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III; break;
    }
    if (!sf_format_check(&info)) return fail(error, std::string("format not supported: ") + fileFormatName(format));
    MemoryFile memory{};
    memory.sink = &out;
    SF_VIRTUAL_IO io = memoryIo();
    SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &memory);
    if (!file) return fail(error, sf_strerror(nullptr));
    // Written in pieces: libvorbis' encoder overflows the stack when handed
    // minutes of sound in one call.
    constexpr sf_count_t pieceFrames = 4096;
    const auto frames = sf_count_t(samples.size() / size_t(channels));
    bool ok = true;
    for (sf_count_t at = 0; ok && at < frames; at += pieceFrames) {
        const sf_count_t n = std::min(pieceFrames, frames - at);
        ok = sf_writef_float(file, samples.data() + at * channels, n) == n;
    }
    ok = ok && sf_error(file) == SF_ERR_NO_ERROR;
    if (!ok) error = sf_strerror(file);
    sf_close(file);
    if (!ok) out.clear();
    return ok;
}

} // namespace tyx::audio
