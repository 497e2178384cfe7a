/*
 * Simulates a sound card in software, one block at a time. runBlock first builds the engine's
 * input from rings of what was played earlier: room taps, or on the line input the converter taps,
 * plus seeded Gaussian noise, the recording gains and clipping at full scale. It then passes the
 * input and output buffers to the callback and stores the new output, after gain and distortion,
 * into the rings. open sizes the rings and resets the state. Blocks run either from step() in
 * stepped pacing or from a thread in real-time pacing, which close() joins. Mixer gains and the
 * cable flag are read atomically once per block, so they may change while the card runs.
 */
#include "library/sound/VirtualCard.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vemra::sound {

namespace {

// Identity up to 0.8 in magnitude; above it a tanh curve that starts with slope 1 at the knee and
// approaches full scale without reaching it: x = 1.0 gives 0.8 + 0.2·tanh(1) ≈ 0.952.
double softClip(double x)
{
    constexpr double knee = 0.8;
    const double a = std::abs(x);
    if (a <= knee)
        return x;
    const double y = knee + (1 - knee) * std::tanh((a - knee) / (1 - knee));
    return x < 0 ? -y : y;
}

// The converters as a cable sees them: a gentle cubic that rises towards full scale, clipped there.
double converterCurve(double x, double k)
{
    // With k = 0.1, x = 0.5 gives 0.4875; x = 1.2 gives 1.027, which the clamp holds at 1.
    return std::clamp(x - k * x * x * x, -1.0, 1.0);
}

} // namespace

// A null gains pointer gets the card's own VirtualGains, at unity gain with the microphone chosen.
VirtualCard::VirtualCard(VirtualCardConfig config, Pacing pacing, std::shared_ptr<VirtualGains> gains)
    : config_(std::move(config)), pacing_(pacing), gains_(gains ? std::move(gains) : std::make_shared<VirtualGains>())
{
    // Latency is at least one block because every frame of a block reads history at t - latency,
    // and this block's output is written only after the reads; a shorter latency would read stale
    // ring slots.
    config_.blockFrames = std::max(config_.blockFrames, 16);
    config_.latencyFrames = std::max<std::int64_t>(config_.latencyFrames, config_.blockFrames);
    // Only non-zero taps are kept, in rising lag order, which lets through() stop at the first tap
    // that reaches before the stream start.
    for (int c = 0; c < 2; ++c) {
        const auto& h = (c == 1 && !config_.response2.empty()) ? config_.response2 : config_.response;
        for (std::size_t k = 0; k < h.size(); ++k)
            if (h[k] != 0)
                taps_[c].push_back({static_cast<std::int64_t>(k), h[k]});
    }
    for (std::size_t k = 0; k < config_.line.response.size(); ++k)
        if (config_.line.response[k] != 0)
            lineTaps_.push_back({static_cast<std::int64_t>(k), config_.line.response[k]});
}

VirtualCard::~VirtualCard()
{
    close();
}

// The device numbers are ignored; an empty name, or any name containing "Virtual", is accepted.
VResult VirtualCard::selectDevices(const std::string& deviceName, int, int)
{
    if (config_.devices <= 0)
        return msg::TooFewWaveDevices;
    if (!deviceName.empty() && deviceName.find("Virtual") == std::string::npos)
        return msg::NoUsableWaveDevice;
    return Ok;
}

bool VirtualCard::canDuplex(double rate_Hz)
{
    return config_.devices > 0 && config_.inputs > 0 && config_.outputs > 0
           && std::find(config_.rates.begin(), config_.rates.end(), rate_Hz) != config_.rates.end();
}

VResult VirtualCard::open(double rate_Hz, int inChannels, int outChannels, AudioCallback* callback)
{
    close();
    if (config_.devices <= 0)
        return msg::TooFewWaveDevices;
    if (config_.outputs <= 0)
        return msg::CannotOpenOutput;
    if (config_.inputs <= 0)
        return msg::CannotOpenInput;
    if (std::find(config_.rates.begin(), config_.rates.end(), rate_Hz) == config_.rates.end())
        return msg::UnsupportedSampleRate;
    rate_ = rate_Hz;
    inChannels_ = std::min(inChannels, config_.inputs);
    outChannels_ = std::min(outChannels, config_.outputs);
    callback_ = callback;
    frame_ = 0;
    const std::size_t block = static_cast<std::size_t>(config_.blockFrames);
    in_.assign(block * inChannels_, 0.0f);
    out_.assign(block * outChannels_, 0.0f);
    // The rings must span every response lag, the latency and two blocks; the size is rounded up
    // to a power of two so indices wrap with a mask. Defaults: 1 + 512 + 512 = 1025 gives 2048,
    // mask 2047.
    std::size_t need = config_.response.size() + config_.response2.size() + config_.line.response.size()
                       + static_cast<std::size_t>(config_.latencyFrames) + 2 * block;
    std::size_t size = 1;
    while (size < need)
        size <<= 1;
    history_.assign(size, 0.0);
    // The line and room rings exist only with a line input; an empty room ring tells runBlock not
    // to store room samples.
    lineHistory_.assign(lineTaps_.empty() ? 0 : size, 0.0);
    for (auto& h : roomHistory_)
        h.assign(lineTaps_.empty() ? 0 : size, 0.0);
    historyMask_ = size - 1;
    // Reseeded on each open, so a given seed repeats the same noise after every open.
    rng_ = 0x9E3779B97F4A7C15ull ^ config_.seed;
    spareValid_ = false;
    open_ = true;
    if (pacing_ == Pacing::RealTime) {
        running_ = true;
        thread_ = std::thread([this] {
            using clock = std::chrono::steady_clock;
            const auto blockTime = std::chrono::duration<double>(config_.blockFrames / rate_);
            // next advances by whole block times from the start, so the time runBlock takes is
            // absorbed by the sleep instead of adding drift; 256 frames at 48000 Hz is about 5.33
            // ms.
            auto next = clock::now();
            while (running_.load()) {
                runBlock();
                next += std::chrono::duration_cast<clock::duration>(blockTime);
                std::this_thread::sleep_until(next);
            }
        });
    }
    return Ok;
}

// The thread is stopped and joined before the card is marked closed, so no block runs once close()
// returns; frame_ keeps its count until the next open.
void VirtualCard::close()
{
    if (!open_)
        return;
    if (thread_.joinable()) {
        running_ = false;
        thread_.join();
    }
    open_ = false;
    callback_ = nullptr;
}

std::int64_t VirtualCard::roundTripLatencyFrames() const
{
    // With reportLatency false the engine is told 0, though the input stays delayed by
    // latencyFrames.
    return config_.reportLatency ? config_.latencyFrames : 0;
}

// Runs whole blocks: with 256-frame blocks, step(300) from frame 0 runs two blocks and leaves
// frame_ at 512.
void VirtualCard::step(std::int64_t frames)
{
    if (pacing_ != Pacing::Stepped)
        return;
    const std::int64_t end = frame_ + frames;
    while (open_ && frame_ < end)
        runBlock();
}

// Box-Muller on a xorshift generator: each pair of uniforms yields two normal values, and the
// second is kept in spare_ for the next call.
double VirtualCard::noise()
{
    if (spareValid_) {
        spareValid_ = false;
        return spare_;
    }
    auto next = [this] {
        rng_ ^= rng_ << 13;
        rng_ ^= rng_ >> 7;
        rng_ ^= rng_ << 17;
        // The added 0.5 keeps u1 above zero, so the log below stays finite.
        return (static_cast<double>(rng_ >> 11) + 0.5) / 9007199254740992.0;
    };
    const double u1 = next(), u2 = next();
    const double r = std::sqrt(-2 * std::log(u1));
    spare_ = r * std::sin(2 * 3.14159265358979323846 * u2);
    spareValid_ = true;
    return r * std::cos(2 * 3.14159265358979323846 * u2);
}

void VirtualCard::runBlock()
{
    const int n = config_.blockFrames;
    const double gOut = gains_->playback.load(std::memory_order_relaxed);
    const double gIn[2] = {gains_->recording[0].load(std::memory_order_relaxed),
                           gains_->recording[1].load(std::memory_order_relaxed)};
    // The input of this block: what was played latency frames ago, through the converters alone to the line input
    // while the calibration's cable is in, else through the room to the microphone (on the line input through its
    // preamplifier and the line input's converters: their filters and their noise).
    const bool lineInput = !lineTaps_.empty() && gains_->lineIn.load(std::memory_order_relaxed);
    // The cable path needs a line input, the "Line" source chosen and the cable in; the
    // preamplifier path is a line input without the cable.
    const bool line = lineInput && cable_.load(std::memory_order_relaxed);
    const double noiseBefore = line ? 0.0 : config_.noiseRms;
    const double noiseAfter = lineInput ? config_.line.noiseRms : config_.adcNoiseRms;
    // Taps rise in lag, so once s is negative every later tap is too; frames before the stream
    // start count as silence.
    const auto through = [this](const std::vector<Tap>& taps, const std::vector<double>& signal, std::int64_t t) {
        double acc = 0;
        for (const Tap& tap : taps) {
            const std::int64_t s = t - tap.lag;
            if (s < 0)
                break;
            acc += tap.value * signal[static_cast<std::size_t>(s) & historyMask_];
        }
        return acc;
    };
    for (int i = 0; i < n; ++i) {
        const std::int64_t t = frame_ + i;
        for (int c = 0; c < inChannels_; ++c) {
            const std::int64_t t0 = t - config_.latencyFrames;
            // The room's response is long: it is heard only without the cable (with the cable, the line input
            // hears the converters alone, and a calibration run would spend most of its time on the room).
            const double room = line ? 0.0 : through(taps_[c], history_, t0);
            // Stored at t, not t0: latency is already applied, so the preamplifier path filters it
            // without further delay.
            if (!roomHistory_[c].empty())
                roomHistory_[c][static_cast<std::size_t>(t) & historyMask_] = room;
            // Through the preamplifier the room reaches the line input's converters, whose filters it then passes.
            double acc = line        ? through(lineTaps_, lineHistory_, t0)
                         : lineInput ? through(lineTaps_, roomHistory_[c], t)
                                     : room;
            if (noiseBefore > 0)
                acc += noiseBefore * noise();
            acc *= gIn[c];
            if (noiseAfter > 0)
                acc += noiseAfter * noise();
            in_[static_cast<std::size_t>(i * inChannels_ + c)] = static_cast<float>(std::clamp(acc, -1.0, 1.0));
        }
    }
    // A frame of -1 never falls in a block; frame 300 with 256-frame blocks flags the block
    // starting at 256.
    const bool overflow = config_.overflowAtFrame >= frame_ && config_.overflowAtFrame < frame_ + n;
    if (callback_)
        callback_->process(in_.data(), out_.data(), n, overflow);
    const double k = config_.cubicDistortion;
    // Only output channel 0 is heard. The room path gets the cubic and the soft clip, while the
    // line path gets the converters' own curve on the same gained sample.
    for (int i = 0; i < n; ++i) {
        const double x = gOut * out_[static_cast<std::size_t>(i * outChannels_)];
        history_[static_cast<std::size_t>(frame_ + i) & historyMask_] = softClip(x - k * x * x * x);
        if (!lineHistory_.empty())
            lineHistory_[static_cast<std::size_t>(frame_ + i) & historyMask_]
                = converterCurve(x, config_.line.cubicDistortion);
    }
    frame_ += n;
}

} // namespace vemra::sound
