#pragma once
// Clip playback: the default audio output and the MP3 decoder. Any thread; every stream is
// independent, so several clips play at once.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace qm::platform {

// Signed 16-bit interleaved samples.
struct PcmFormat {
    int rate = 44100;
    int channels = 2;
};

class AudioPlayer {
public:
    virtual ~AudioPlayer() = default;
    // Appends the samples and blocks until they have played to the end.
    virtual Status play_to_end(std::span<const std::int16_t> samples) = 0;
};

class AudioStream {
public:
    virtual ~AudioStream() = default;
    virtual Result<std::unique_ptr<AudioPlayer>> create_player(double volume, double speed) = 0;
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // An output stream on the system's default device; the error is the audio system's text.
    virtual Result<std::unique_ptr<AudioStream>> open_default_stream(const PcmFormat& format) = 0;
};

// Linux: PulseAudio (or PipeWire's Pulse server).
std::unique_ptr<AudioOutput> make_audio_output();

// Why a clip file could not be read: the step, and the system's text ("... (os error N)").
struct ClipReadError {
    enum class Step { Open, Read };
    Step step;
    std::string message;
};

// The whole content of a clip file. A folder of that name fails to open as "Is a directory".
std::expected<std::vector<std::uint8_t>, ClipReadError> read_clip_file(
    const std::filesystem::path& path);

// Decodes MP3 data (the format is recognised from the data) into `format`.
Result<std::vector<std::int16_t>> decode_clip(std::span<const std::uint8_t> data,
                                              const PcmFormat& format);

}  // namespace qm::platform
