// Clip playback: libmpg123 decodes (forced to the output's rate and channel count), the
// PulseAudio simple API plays. Each stream is its own connection to the sound server.

#include <mpg123.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <mutex>
#include <string>

#include "platform/audio.h"

namespace qm::platform {
namespace {

// Borrows the connection from its PulseStream and never frees it, so a player must not outlive the
// stream that made it.
class PulsePlayer : public AudioPlayer {
public:
    explicit PulsePlayer(pa_simple* stream) : stream_(stream) {}
    // Write blocks until the server has taken every sample, and drain until they have played; the
    // first failing step's code becomes the message.
    Status play_to_end(std::span<const std::int16_t> samples) override {
        int error = 0;
        if (pa_simple_write(stream_, samples.data(), samples.size_bytes(), &error) < 0 ||
            pa_simple_drain(stream_, &error) < 0)
            return fail(pa_strerror(error));
        return {};
    }

private:
    pa_simple* stream_;
};

class PulseStream : public AudioStream {
public:
    explicit PulseStream(pa_simple* stream) : stream_(stream) {}
    ~PulseStream() override { pa_simple_free(stream_); }
    // The simple API plays at the stream's own volume and speed, which are 1.0 already.
    Result<std::unique_ptr<AudioPlayer>> create_player(double, double) override {
        return std::make_unique<PulsePlayer>(stream_);
    }

private:
    pa_simple* stream_;
};

class PulseOutput : public AudioOutput {
public:
    Result<std::unique_ptr<AudioStream>> open_default_stream(const PcmFormat& format) override {
        // Signed 16-bit little-endian at the caller's rate and channel count, the layout
        // decode_clip produces for the same PcmFormat.
        pa_sample_spec spec{PA_SAMPLE_S16LE, static_cast<uint32_t>(format.rate),
                            static_cast<uint8_t>(format.channels)};
        int error = 0;
        // Null server and device mean the default ones; every call opens a separate connection,
        // freed by PulseStream.
        pa_simple* s = pa_simple_new(nullptr, "Quenmar", PA_STREAM_PLAYBACK, nullptr,
                                     "voice announcement", &spec, nullptr, nullptr, &error);
        if (!s) return fail(pa_strerror(error));
        return std::make_unique<PulseStream>(s);
    }
};

}  // namespace

std::unique_ptr<AudioOutput> make_audio_output() { return std::make_unique<PulseOutput>(); }

Result<std::vector<std::int16_t>> decode_clip(std::span<const std::uint8_t> data,
                                              const PcmFormat& format) {
#if MPG123_API_VERSION < 46
    // Older libmpg123 needs a single library-wide init; call_once keeps concurrent first decodes
    // from racing.
    static std::once_flag once;
    std::call_once(once, [] { mpg123_init(); });
#endif
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) return fail(mpg123_plain_strerror(err));
    auto failed = [mh](int code) {
        // MPG123_ERR means the detail is held in the handle, so it is read before the handle is
        // deleted.
        std::string text = code == MPG123_ERR ? mpg123_strerror(mh) : mpg123_plain_strerror(code);
        mpg123_delete(mh);
        return fail(std::move(text));
    };
    mpg123_param(mh, MPG123_FLAGS, format.channels == 2 ? MPG123_FORCE_STEREO : MPG123_MONO_MIX, 0);
    mpg123_param(mh, MPG123_FORCE_RATE, format.rate, 0);
    // Clearing every output format and then allowing just one makes the output always match
    // `format`: a 44.1 kHz stereo clip asked for as 16 kHz mono comes out 16 kHz mono.
    mpg123_format_none(mh);
    mpg123_format(mh, format.rate, format.channels == 2 ? MPG123_STEREO : MPG123_MONO,
                  MPG123_ENC_SIGNED_16);
    err = mpg123_open_feed(mh);
    if (err != MPG123_OK) return failed(err);

    std::vector<std::int16_t> pcm;
    std::vector<unsigned char> out(std::size_t{64} * 1024);
    size_t done = 0;
    // Feed mode: the whole clip goes in with the first call, then calls without input collect the
    // remaining output.
    err = mpg123_decode(mh, data.data(), data.size(), out.data(), out.size(), &done);
    bool got_format = false;
    for (;;) {
        if (err == MPG123_NEW_FORMAT)
            got_format = true;
        else if (err != MPG123_OK && err != MPG123_NEED_MORE)
            return failed(err);
        pcm.insert(pcm.end(), reinterpret_cast<std::int16_t*>(out.data()),
                   reinterpret_cast<std::int16_t*>(out.data() + done));
        // NEED_MORE means the fed bytes are used up; a trailing partial frame is dropped.
        if (err == MPG123_NEED_MORE) break;
        err = mpg123_decode(mh, nullptr, 0, out.data(), out.size(), &done);
    }
    mpg123_delete(mh);
    // No NEW_FORMAT means no frame was ever recognised in the data.
    if (!got_format || pcm.empty()) return fail("no MPEG audio frames found");
    return pcm;
}

}  // namespace qm::platform
