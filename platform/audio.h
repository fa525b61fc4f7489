#pragma once
// Clip playback: the default audio output and the MP3 decoder. Any thread; every stream is
// independent, so several clips play at once.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "framework/result.h"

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

// Decodes MP3 data (the format is recognised from the data) into `format`.
Result<std::vector<std::int16_t>> decode_clip(std::span<const std::uint8_t> data,
                                              const PcmFormat& format);

}  // namespace qm::platform
