// The recipes are small physical caricatures rather than samples: a struck wooden plate for a
// knock, stick-slip pulses through a few resonances for a hinge's creak, a buzz through moving
// formant filters for a voice, a music box over a drone for the menu. Each clip has its own seed,
// so every run and every machine hears the same sounds.
#include "app/audio/clip_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace hush {

namespace {

constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;

struct Rng {
  uint32_t s;
  explicit Rng(std::string_view seed) : s(2166136261u) {
    for (char c : seed) s = (s ^ static_cast<uint8_t>(c)) * 16777619u;
    if (s == 0) s = 1;
  }
  uint32_t bits() {
    s ^= s << 13, s ^= s >> 17, s ^= s << 5;
    return s;
  }
  float uni() { return static_cast<float>(bits() >> 8) / 16777216.0f; }  // [0, 1)
  float noise() { return uni() * 2 - 1; }                                // [-1, 1)
};

// Robert Bristow-Johnson's cookbook filters, enough for resonances and bands.
struct Biquad {
  float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, z1 = 0, z2 = 0;
  static Biquad make(int kind, float freq, float q, float rate) {
    float w = kTwoPi * std::min(freq, rate * 0.45f) / rate, c = std::cos(w), al = std::sin(w) / (2 * q);
    float a0 = 1 + al;
    Biquad f;
    if (kind == 0) f.b0 = (1 - c) / 2, f.b1 = 1 - c, f.b2 = (1 - c) / 2;     // low-pass
    if (kind == 1) f.b0 = (1 + c) / 2, f.b1 = -(1 + c), f.b2 = (1 + c) / 2;  // high-pass
    if (kind == 2) f.b0 = al, f.b1 = 0, f.b2 = -al;                          // band-pass
    f.b0 /= a0, f.b1 /= a0, f.b2 /= a0, f.a1 = -2 * c / a0, f.a2 = (1 - al) / a0;
    return f;
  }
  void retune(int kind, float freq, float q, float rate) {
    Biquad n = make(kind, freq, q, rate);
    n.z1 = z1, n.z2 = z2;
    *this = n;
  }
  float run(float x) {
    float y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};
Biquad lowPass(float f, float rate, float q = 0.707f) { return Biquad::make(0, f, q, rate); }
Biquad highPass(float f, float rate, float q = 0.707f) { return Biquad::make(1, f, q, rate); }
Biquad bandPass(float f, float q, float rate) { return Biquad::make(2, f, q, rate); }

// A sine by rotation rather than by std::sin, for the long clips: in double, so that a drone of
// minutes still ends at the phase a loop needs.
struct Osc {
  double c = 1, s = 0, rc, rs;
  Osc(double freq, double rate)
      : rc(std::cos(2 * std::numbers::pi * freq / rate)), rs(std::sin(2 * std::numbers::pi * freq / rate)) {}
  float next() {
    float out = float(s);
    double c2 = c * rc - s * rs;
    s = s * rc + c * rs, c = c2;
    return out;
  }
};

struct Synth {
  std::vector<float> out;
  float rate;
  Rng rng;
  Synth(std::string_view name, float length, int sampleRate)
      : out(static_cast<size_t>(std::max(0.0f, length) * sampleRate + 0.5f)),
        rate(float(sampleRate)),
        rng(name) {}

  size_t at(float seconds) const { return std::min(out.size(), size_t(std::max(0.0f, seconds) * rate)); }
  float seconds() const { return float(out.size()) / rate; }

  // A decaying sine from `start`: the body of every strike, knock and bell partial.
  void ring(float start, float freq, float gain, float decay, float glide = 0) {
    float phase = 0, env = gain, fade = std::exp(-1 / (decay * rate));
    Osc osc(freq, rate);
    for (size_t i = at(start); i < out.size() && env > 1e-4f; ++i, env *= fade) {
      if (glide == 0) {
        out[i] += env * osc.next();
        continue;
      }
      out[i] += env * std::sin(phase);
      phase += kTwoPi * freq * (1 + glide * float(i - at(start)) / rate) / rate;
    }
  }
  // A burst of filtered noise: scrapes, cracks, breaths.
  void burst(float start, float length, float gain, Biquad filter, float attack = 0.002f) {
    size_t a = at(start), b = at(start + length);
    for (size_t i = a; i < b; ++i) {
      float t = float(i - a) / rate, env = std::min(1.0f, t / attack) * std::exp(-4 * t / length);
      out[i] += gain * env * filter.run(rng.noise());
    }
  }
  void knock(float start, float freq, float gain) {
    ring(start, freq, gain, 0.045f);
    ring(start, freq * 2.31f, gain * 0.6f, 0.025f);
    ring(start, freq * 4.13f, gain * 0.3f, 0.012f);
    burst(start, 0.012f, gain * 0.8f, lowPass(3000, rate));
  }
  void click(float start, float gain, float tone) {
    burst(start, 0.006f, gain, highPass(2500, rate), 0.0003f);
    ring(start, tone, gain * 0.5f, 0.01f);
    ring(start + 0.004f, 160, gain * 0.35f, 0.02f);
  }
  void bell(float start, float freq, float gain, float decay) {
    static constexpr float partials[][2] = {{0.5f, 0.6f}, {1, 1},         {1.19f, 0.5f}, {1.56f, 0.4f},
                                            {2, 0.35f},   {2.74f, 0.25f}, {3.76f, 0.15f}};
    for (auto [ratio, level] : partials) ring(start, freq * ratio, gain * level, decay / std::sqrt(ratio));
  }
  // Some room around a sound: four feedback combs and an all-pass, mixed in.
  void room(float wet, float decay, bool wrap = false) {
    static constexpr float delays[] = {0.0297f, 0.0371f, 0.0411f, 0.0437f};
    std::vector<float> in = out, acc(out.size(), 0.0f);
    for (float d : delays) {
      size_t n = std::max<size_t>(1, size_t(d * rate));
      float g = std::pow(0.001f, d / decay);
      std::vector<float> line(n, 0.0f);
      size_t passes = wrap ? 2 : 1, k = 0;  // a loop runs twice so its tail lands on its start
      for (size_t p = 0; p < passes; ++p)
        for (size_t i = 0; i < in.size(); ++i) {
          float y = line[k];
          line[k] = in[i] + y * g;
          if (p + 1 == passes) acc[i] += y * 0.25f;
          if (++k == n) k = 0;
        }
    }
    for (size_t i = 0; i < out.size(); ++i) out[i] += wet * acc[i];
  }
  // A voice: a buzz at `pitch` (Hz over time) through three formants that follow `vowel`
  // (formant frequencies over time), shaped by `level` (0..1 over time) and a breath of noise.
  template <class Pitch, class Vowel, class Level>
  void voice(float start, float length, float gain, float breath, Pitch pitch, Vowel vowel, Level level) {
    Biquad f[3];
    float phase = 0;
    size_t a = at(start), b = at(start + length);
    for (size_t i = a; i < b; ++i) {
      float t = float(i - a) / rate;
      if ((i - a) % 64 == 0) {
        auto v = vowel(t);
        for (int k = 0; k < 3; ++k) f[k].retune(2, v[k], 6 + 3 * k, rate);
      }
      phase += pitch(t) * (1 + 0.004f * rng.noise()) / rate;
      phase -= std::floor(phase);
      float buzz = (phase < 0.4f ? phase / 0.4f : (1 - phase) / 0.6f) * 2 - 1;  // a skewed glottal pulse
      float src = buzz + breath * rng.noise();
      float y = f[0].run(src) + 0.7f * f[1].run(src) + 0.4f * f[2].run(src);
      out[i] += gain * level(t) * y;
    }
  }
  // A clip meant to loop, made `fade` seconds longer than it is: those last seconds go onto its
  // start, so that its end meets its start. A bed of noise crossfades into itself; struck sounds
  // let their tails ring on over the start, as the music box does.
  void foldLoop(float fade, bool crossfade) {
    size_t m = at(fade), n = out.size() - m;
    for (size_t i = 0; i < m; ++i) {
      float w = crossfade ? float(i) / float(m) : 1;
      out[i] = out[i] * w + out[n + i] * (crossfade ? 1 - w : 1);
    }
    out.resize(n);
  }
  std::vector<int16_t> finish(float peakTarget) {
    float peak = 1e-6f;
    for (float v : out) peak = std::max(peak, std::abs(v));
    std::vector<int16_t> pcm(out.size());
    float g = peakTarget / peak * 32767;
    for (size_t i = 0; i < out.size(); ++i) pcm[i] = int16_t(std::clamp(out[i] * g, -32767.0f, 32767.0f));
    return pcm;
  }
};

float smooth(float t, float a, float b) { return std::clamp((t - a) / (b - a), 0.0f, 1.0f); }
float envelope(float t, float attack, float length, float release) {
  return smooth(t, 0, attack) * (1 - smooth(t, length - release, length));
}
std::array<float, 3> mix(std::array<float, 3> a, std::array<float, 3> b, float w) {
  return {a[0] + (b[0] - a[0]) * w, a[1] + (b[1] - a[1]) * w, a[2] + (b[2] - a[2]) * w};
}

void creak(Synth& s) {
  float len = s.seconds();
  s.click(0, 0.12f, 2600);  // the latch
  Biquad res[3] = {bandPass(620, 9, s.rate), bandPass(1380, 12, s.rate), bandPass(2650, 14, s.rate)};
  float next = 0.1f, drift = 0;
  for (size_t i = s.at(0.08f); i < s.out.size(); ++i) {
    float t = float(i) / s.rate, pulse = 0;
    if (t >= next) {  // stick-slip: the hinge catches and lets go at a wavering rate
      drift += 0.15f * s.rng.noise();
      drift = std::clamp(drift, -0.5f, 0.5f);
      float rate = 45 + 110 * std::sin(std::numbers::pi_v<float> * smooth(t, 0.08f, len)) * (1 + drift);
      next = t + 1 / rate;
      pulse = 0.6f + 0.4f * s.rng.uni();
    }
    float e = envelope(t - 0.08f, 0.08f, len - 0.1f, 0.25f);
    s.out[i] += 4 * e * (res[0].run(pulse) * 1.0f + res[1].run(pulse) * 0.7f + res[2].run(pulse) * 0.35f);
  }
  s.room(0.35f, 0.5f);
}

void slam(Synth& s) {
  s.burst(0, 0.09f, 0.15f, lowPass(500, s.rate), 0.06f);  // the air the leaf pushes
  s.ring(0.08f, 62, 1.0f, 0.14f, -0.2f);
  s.ring(0.08f, 131, 0.6f, 0.08f);
  s.burst(0.08f, 0.12f, 0.9f, lowPass(1400, s.rate));
  s.click(0.1f, 0.45f, 3100);                                   // the latch catching
  s.burst(0.1f, 0.5f, 0.12f, bandPass(320, 2, s.rate), 0.01f);  // frame rattle
  s.room(0.5f, 0.8f);
}

void footstep(Synth& s, bool grass) {
  if (grass) {  // blades and twigs crushed: grains of bright noise, a soft thud under them
    Biquad band = bandPass(3200, 0.8f, s.rate);
    for (size_t i = 0; i < s.at(0.16f); ++i) {
      float t = float(i) / s.rate;
      float grain = s.rng.uni() < 0.08f ? s.rng.noise() : 0;
      s.out[i] += 0.9f * envelope(t, 0.01f, 0.16f, 0.1f) * band.run(grain + 0.2f * s.rng.noise());
    }
    s.ring(0, 70, 0.25f, 0.03f);
    return;
  }
  s.ring(0, 96, 1.0f, 0.04f);  // heel on a board
  s.burst(0, 0.05f, 0.5f, lowPass(900, s.rate));
  s.ring(0.075f, 120, 0.45f, 0.03f);  // toe
  s.burst(0.075f, 0.03f, 0.2f, lowPass(1400, s.rate));
  s.burst(0.09f, 0.16f, 0.05f, bandPass(1150, 8, s.rate), 0.03f);  // the board answers
  s.room(0.25f, 0.3f);
}

void typeClick(Synth& s) {
  s.click(0, 1.0f, 1700 + 500 * s.rng.uni());
  s.knock(0.012f, 240, 0.25f);
}

void tap(Synth& s) {
  s.ring(0, 880, 0.7f, 0.035f, -0.5f);
  s.ring(0, 1760, 0.2f, 0.015f);
  s.burst(0, 0.005f, 0.3f, highPass(3000, s.rate), 0.0005f);
}

void shout(Synth& s) {
  // "Stop! ... There!": two shouted syllables, a hiss and a stop before each vowel.
  s.burst(0.0f, 0.13f, 0.25f, highPass(4500, s.rate), 0.03f);
  s.burst(0.14f, 0.02f, 0.4f, highPass(2500, s.rate), 0.001f);
  s.voice(
      0.16f, 0.3f, 0.9f, 0.08f, [](float t) { return 190 - 50 * t; },
      [](float) {
        return std::array<float, 3>{520, 880, 2500};
      },
      [](float t) { return envelope(t, 0.02f, 0.3f, 0.06f); });
  s.burst(0.55f, 0.08f, 0.15f, highPass(3000, s.rate), 0.02f);
  s.voice(
      0.62f, 0.52f, 1.0f, 0.1f, [](float t) { return 175 + 20 * t - 60 * t * t; },
      [](float t) {
        return mix({560, 1800, 2500}, {480, 1350, 1700}, smooth(t, 0.15f, 0.45f));
      },
      [](float t) { return envelope(t, 0.03f, 0.52f, 0.15f); });
  for (float& v : s.out) v = std::tanh(2.2f * v);  // a throat pushed hard
  s.room(0.3f, 0.6f);
}

void scream(Synth& s) {
  float len = s.seconds();
  Rng& r = s.rng;
  float jitter = 0;
  s.voice(
      0, len, 1.0f, 0.35f,
      [&](float t) {
        jitter = 0.995f * jitter + 0.005f * r.noise();
        float contour = 620 + 320 * smooth(t, 0, 0.25f) - 180 * smooth(t, len * 0.6f, len);
        return contour * (1 + 0.03f * std::sin(kTwoPi * 6.5f * t) + 0.4f * jitter);
      },
      [](float t) {
        return mix({750, 1150, 2900}, {950, 1450, 3300}, smooth(t, 0, 0.4f));
      },
      [&](float t) { return envelope(t, 0.06f, len, len * 0.3f); });
  for (float& v : s.out) v = std::tanh(3 * v);
  s.room(0.3f, 0.9f);
}

// Muffled speech: syllables of random vowels on a wandering pitch, in phrases with pauses.
void talk(Synth& s, float basePitch, float pace) {
  static constexpr std::array<float, 3> vowels[] = {{730, 1090, 2440}, {530, 1840, 2480}, {270, 2290, 3010},
                                                    {570, 840, 2410},  {300, 870, 2240},  {640, 1190, 2390}};
  float t = 0.15f, len = s.seconds();
  while (t < len - 0.3f) {
    int syllables = 3 + int(s.rng.uni() * 6);
    float lift = 1 + 0.15f * s.rng.noise();
    for (int k = 0; k < syllables && t < len - 0.3f; ++k) {
      float d = pace * (0.7f + 0.6f * s.rng.uni());
      auto from = vowels[s.rng.bits() % 6], to = vowels[s.rng.bits() % 6];
      float p0 = basePitch * lift * (1 + 0.1f * s.rng.noise()), fall = 0.3f * s.rng.uni();
      s.voice(
          t, d, 0.8f, 0.05f, [=](float x) { return p0 * (1 - fall * x / d); },
          [=](float x) { return mix(from, to, x / d); },
          [=](float x) { return envelope(x, 0.02f, d, 0.05f); });
      t += d + 0.02f;
    }
    t += 0.25f + 0.5f * s.rng.uni();
  }
  Biquad muffle = lowPass(2200, s.rate);
  for (float& v : s.out) v = muffle.run(v);
}

void phoneRing(Synth& s) {
  // An old phone's double ring: two bursts of a trilled pair of tones, then quiet.
  for (size_t i = 0; i < s.out.size(); ++i) {
    float t = float(i) / s.rate;
    float on = envelope(t, 0.01f, 0.4f, 0.02f) + envelope(t - 0.6f, 0.01f, 0.4f, 0.02f);
    if (on <= 0) continue;
    float trill = std::sin(kTwoPi * 20 * t) > 0 ? 1.0f : 0.55f;
    s.out[i] +=
        on * trill *
        (std::sin(kTwoPi * 400 * t) + std::sin(kTwoPi * 450 * t) + 0.3f * std::sin(kTwoPi * 1350 * t));
  }
  s.room(0.2f, 0.4f);
}

void deathSting(Synth& s) {
  float len = s.seconds();
  s.ring(0, 48, 1.2f, 0.5f, -0.3f);
  s.burst(0, 0.25f, 0.8f, lowPass(2500, s.rate));
  // A cluster of low saws a semitone apart, closing down as it dies away.
  const float notes[] = {55, 58.27f, 82.41f, 87.31f, 110.5f};
  float phases[5] = {};
  Biquad lp = lowPass(2000, s.rate);
  for (size_t i = 0; i < s.out.size(); ++i) {
    float t = float(i) / s.rate, v = 0;
    if (i % 64 == 0) lp.retune(0, 2400 * std::exp(-1.6f * t) + 150, 1.2f, s.rate);
    for (int k = 0; k < 5; ++k) {
      phases[k] += notes[k] * (1 - 0.04f * t) / s.rate;
      phases[k] -= std::floor(phases[k]);
      v += phases[k] * 2 - 1;
    }
    s.out[i] += 0.35f * envelope(t, 0.05f, len, len * 0.6f) * lp.run(v);
  }
  s.room(0.4f, 1.5f);
}

void resultSting(Synth& s) {
  s.bell(0, 220, 0.7f, 2.2f);
  s.bell(1.6f, 164.8f, 0.45f, 2.0f);
  const float chord[] = {110, 130.8f, 164.8f, 246.9f};  // a minor chord with a ninth, held
  float len = s.seconds();
  for (size_t i = 0; i < s.out.size(); ++i) {
    float t = float(i) / s.rate, v = 0;
    for (float f : chord) v += std::sin(kTwoPi * f * t + std::sin(kTwoPi * 0.3f * t));
    s.out[i] += 0.12f * envelope(t, 1.2f, len, 1.8f) * v;
  }
  s.room(0.35f, 1.8f);
}

void clockTicks(Synth& s) {
  for (float t = 0.02f; t < s.seconds() - 0.05f; t += 0.5f) s.knock(t, (int(t * 2) % 2) ? 1500 : 1900, 0.6f);
  s.room(0.3f, 0.6f);
}

void loadingSting(Synth& s) {
  float len = s.seconds(), hit = len * 0.55f;
  Biquad sweep = bandPass(200, 3, s.rate);
  for (size_t i = 0; i < s.at(hit); ++i) {  // breath drawn in: noise rising toward the hit
    float t = float(i) / s.rate;
    if (i % 64 == 0) sweep.retune(2, 200 + 1800 * t / hit, 3, s.rate);
    s.out[i] += 0.5f * smooth(t, 0, hit) * sweep.run(s.rng.noise());
  }
  s.ring(hit, 55, 1.0f, 0.35f);
  s.bell(hit, 196, 0.4f, 0.9f);
  s.room(0.4f, 1.2f);
}

void music(Synth& s) {
  // A music box in A minor over a drone. Every drone frequency and slow swell fits a whole number
  // of cycles into the clip and the box's notes wrap round its end, so the loop has no seam.
  float len = s.seconds();
  size_t n = s.out.size();
  for (size_t i = 0; i < n; ++i) {
    float t = float(i) / s.rate;
    float swell = 0.6f + 0.4f * std::sin(kTwoPi * std::round(len / 12) / len * t);
    s.out[i] += 0.12f * swell *
                (std::sin(kTwoPi * 55 * t) + 0.6f * std::sin(kTwoPi * 82.5f * t) +
                 0.25f * std::sin(kTwoPi * 110 * t) * std::sin(kTwoPi * 0.25f * t));
  }
  static constexpr int phrase[] = {12, 15, 19, 17, 15, 14, 12, 11, 12, 15, 19, 24, 23, 19, 17, 15,
                                   12, 10, 8,  7,  8,  10, 12, 14, 15, 14, 12, 11, 12, -1, 7,  -1};
  const float step = 0.75f;
  int count = int(len / step), length = int(std::size(phrase));
  for (int k = 0; k < count; ++k) {
    int semis = phrase[k % length];
    if (semis < 0 || ((k / length) % 4 == 3 && k % 3 == 0)) continue;  // rests, and a sparser last verse
    float f = 220 * std::pow(2.0f, float(semis) / 12), gain = 0.28f * (0.8f + 0.2f * s.rng.uni());
    size_t start = size_t(k * step * s.rate), m = size_t(2.0f * s.rate);
    Osc tone(f, s.rate), tine(f * 3.01f, s.rate);
    float e = gain, te = 0.3f, fade = std::exp(-1 / (0.5f * s.rate)),
          tineFade = std::exp(-1 / (0.08f * s.rate));
    for (size_t j = 0, at = start % n; j < m; ++j, e *= fade, te *= tineFade) {
      s.out[at] += e * (tone.next() + te * tine.next());
      if (++at == n) at = 0;
    }
  }
  s.room(0.4f, 2.5f, true);
}

void nightBed(Synth& s) {
  float len = s.seconds();  // includes the fold-over tail
  Biquad wind = lowPass(400, s.rate, 1.5f), chirp = bandPass(4400, 20, s.rate);
  for (size_t i = 0; i < s.out.size(); ++i) {
    float t = float(i) / s.rate;
    if (i % 128 == 0) wind.retune(0, 280 + 260 * (0.5f + 0.5f * std::sin(kTwoPi * t / 7.3f)), 1.5f, s.rate);
    float gust = 0.55f + 0.45f * std::sin(kTwoPi * t / 11.1f + 1.3f);
    float v = 0.5f * gust * wind.run(s.rng.noise());
    // Two crickets: bursts of three pulses, each its own rate.
    for (float period : {0.83f, 1.27f}) {
      float ph = std::fmod(t + period * 0.37f, period);
      if (ph < 0.12f)
        v += 0.06f * (std::sin(kTwoPi * 30 * ph) > 0.3f) * std::sin(kTwoPi * (4300 + 200 * period) * t);
    }
    s.out[i] += v + 0.02f * chirp.run(s.rng.noise());
  }
  for (float start : {len * 0.37f, len * 0.37f + 0.55f}) {  // a far owl
    size_t a = s.at(start);
    for (size_t i = a; i < s.at(start + 0.45f); ++i) {
      float t = float(i - a) / s.rate;
      s.out[i] += 0.06f * envelope(t, 0.08f, 0.45f, 0.2f) * std::sin(kTwoPi * (390 - 40 * t) * t);
    }
  }
}

void blip(Synth& s, std::string_view name) {
  float f = 500 + 100 * float(Rng(name).bits() % 5);
  s.ring(0, f, 0.6f, std::min(0.3f, s.seconds() / 3));
  s.ring(0, f * 1.5f, 0.2f, std::min(0.2f, s.seconds() / 4));
}

struct Recipe {
  std::string_view name;
  float level;  // peak, from full scale: stings loud, beds low
  void (*make)(Synth&);
  enum Loop { None, Crossfade, Tails, Wraps } loop = None;  // Wraps: the recipe joins its own ends
};

const Recipe kRecipes[] = {
    {"doorOpen", 0.8f, creak},
    {"doorClose", 0.95f, slam},
    {"doorKnock", 0.9f,
     [](Synth& s) {
       for (int k = 0; k < 3; ++k)
         s.knock(0.02f + 0.17f * k, 175 + 12 * s.rng.noise(), k == 1 ? 0.85f : 1.0f);
       s.room(0.3f, 0.5f);
     }},
    {kFootstepWoodClip, 0.8f, [](Synth& s) { footstep(s, false); }},
    {kFootstepGrassClip, 0.6f, [](Synth& s) { footstep(s, true); }},
    {"letterType", 0.5f, typeClick},
    {"callType", 0.5f, typeClick},
    {"type", 0.5f, typeClick},
    {"tap", 0.5f, tap},
    {"stopThere", 0.95f, shout},
    {"scream", 0.95f, scream},
    {"screamTalk", 0.7f, [](Synth& s) { talk(s, 235, 0.14f); }},
    {"shovelTalk", 0.7f, [](Synth& s) { talk(s, 115, 0.19f); }},
    {"callRing", 0.7f, phoneRing},
    {"die", 0.95f, deathSting},
    {"levelResult", 0.8f, resultSting, Recipe::Tails},  // the result screen loops it
    {"loadingTick", 0.5f, clockTicks},
    {"loadingSting", 0.8f, loadingSting},
    {"chime", 0.6f, [](Synth& s) { s.bell(0, 880, 0.6f, 0.5f); }},
    {"music", 0.6f, music, Recipe::Wraps},
    {kNightAmbienceClip, 0.35f, nightBed, Recipe::Crossfade},
};

const Recipe* recipe(std::string_view name) {
  for (const Recipe& r : kRecipes)
    if (r.name == name) return &r;
  return nullptr;
}

}  // namespace

const std::vector<KnownClip>& knownClips() {
  static const std::vector<KnownClip> clips = {{"music", 96},
                                               {"tap", 0.15f},
                                               {"die", 2.5f},
                                               {"stopThere", 1.2f},
                                               {"levelResult", 4},
                                               {"letterType", 0.1f},
                                               {"doorOpen", 1.2f},
                                               {"doorClose", 1},
                                               {"doorKnock", 0.6f},
                                               {"scream", 2},
                                               {"screamTalk", 4},
                                               {"shovelTalk", 8},
                                               {"callRing", 2},
                                               {"callType", 0.1f},
                                               {"loadingTick", 2.5f},
                                               {"loadingSting", 2},
                                               {"chime", 0.8f},
                                               {"type", 0.05f},
                                               {kFootstepWoodClip, 0.35f},
                                               {kFootstepGrassClip, 0.3f},
                                               {kNightAmbienceClip, 24}};
  return clips;
}

bool hasRecipe(std::string_view name) { return recipe(name) != nullptr; }

std::vector<int16_t> synthesizeClip(std::string_view name, float length, int sampleRate) {
  if (!(length > 0) || sampleRate <= 0) return {};
  length = std::min(length, 600.0f);  // a scene's typo must not cost the memory of hours of sound
  const Recipe* r = recipe(name);
  bool folds = r && (r->loop == Recipe::Crossfade || r->loop == Recipe::Tails);
  float fold = folds ? std::min(2.0f, length / 4) : 0;
  Synth s(name, length + fold, sampleRate);
  if (r)
    r->make(s);
  else
    blip(s, name);
  if (fold > 0) s.foldLoop(fold, r->loop == Recipe::Crossfade);
  return s.finish(r ? r->level : 0.4f);
}

}  // namespace hush
