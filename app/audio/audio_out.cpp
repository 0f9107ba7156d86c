// OpenAL Soft behind the game's audio players. The game's model decides what plays; this file
// only follows it, one OpenAL source per player, a few more for the sounds read from the game's
// state (steps, the night bed).
#include "app/audio/audio_out.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "app/audio/clip_synth.h"
#include "app/audio/wav_file.h"
#include "engine/world_impl.h"
#include "platform/audio.h"
#include "platform/fps_kit.h"
#include "platform/physics.h"

namespace hush {

namespace {

constexpr int kSources = 64;    // OpenAL Soft mixes 256 by default; the house needs about 20
constexpr int kStepVoices = 6;  // footsteps overlapping across walkers
constexpr int kRenderFrames = 2048;
constexpr float kNightAmbienceLength = 24;
// Falloff: full up to 1.5 m, then inverse distance (about -16 dB at 10 m), none beyond 40 m.
constexpr float kReferenceDistance = 1.5f, kMaxDistance = 40;

// The game is left-handed (Z forward), OpenAL right-handed (-Z forward).
void toAl(Vec3 v, ALfloat* out) { out[0] = v.x, out[1] = v.y, out[2] = -v.z; }

struct ClipBuffer {
  std::string name;
  float length;
  ALuint buffer;
};

// A clip being made on a worker thread at start-up.
struct Pending {
  KnownClip clip;
  std::vector<int16_t> pcm;
  std::atomic<bool> made{false};
  bool uploaded = false;
};

struct Voice {
  Ref<AudioSource> source;
  ALuint al = 0;
  int playCount = 0;
  bool sounding = false;
  bool spatial = false;
  Asset<const AudioClip> clip;  // the clip started, kept so its buffer is not looked up again
  ALuint buffer = 0;
  bool muffled = false;
  // Where on its object it sounds from: the middle of the object's own collider (a doorway, the
  // neighbour's chest), or a metre above the object's origin.
  Vec3 mouth{0, 1, 0};
};

struct Walker {
  Ref<GameObject> object;
  Ref<FpsBodyWalker> body;  // the player's, for his crouch
  bool player = false;      // softer steps than the neighbour's
  Vec3 last;
  bool placed = false;
  float sinceStep = 0;
};

using LoopbackOpen = ALCdevice*(ALC_APIENTRY*)(const ALCchar*);
using RenderSamples = void(ALC_APIENTRY*)(ALCdevice*, ALCvoid*, ALCsizei);

// Opening the default device on a machine without one makes ALSA and OpenAL write a dozen lines
// of their own to standard error; the player needs one, which create() writes.
template <class F>
void withoutStderr(F&& f) {
  std::fflush(stderr);
  int saved = ::dup(2), null = ::open("/dev/null", O_WRONLY);
  if (saved >= 0 && null >= 0) ::dup2(null, 2);
  f();
  std::fflush(stderr);
  if (saved >= 0 && null >= 0) ::dup2(saved, 2);
  if (saved >= 0) ::close(saved);
  if (null >= 0) ::close(null);
}

bool isSpatial(const GameObject& object) {
  for (const GameObject* o = &object; o; o = o->parent())
    if (o->component<Collider>() || o->component<Rigidbody>()) return true;
  return false;
}

}  // namespace

struct AudioOut::Impl {
  World& world;
  Options options;
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  RenderSamples render = nullptr;
  WavWriter wav;
  bool writeFailed = false;
  std::vector<int16_t> mix;
  double pendingFrames = 0;
  uint64_t frames = 0;

  std::vector<ClipBuffer> clips;
  std::unique_ptr<Pending[]> pending;
  size_t pendingCount = 0, uploadedCount = 0;
  std::atomic<size_t> nextToMake{0};
  std::vector<std::thread> makers;
  std::vector<ALuint> freeSources;
  std::vector<Voice> voices;
  std::vector<Ref<AudioListener>> listeners;
  std::vector<Walker> walkers;
  Ref<GameObject> house;
  ALuint stepSources[kStepVoices] = {};
  int nextStep = 0;
  ALuint ambience = 0;
  bool ambiencePlaying = false;
  uint64_t epoch = ~uint64_t(0);
  // A wall or a shut door between the ear and a sound takes its highs and some of its level.
  LPALGENFILTERS genFilters = nullptr;
  LPALDELETEFILTERS deleteFilters = nullptr;
  LPALFILTERI filteri = nullptr;
  LPALFILTERF filterf = nullptr;
  ALuint muffle = 0;
  Vec3 ear;
  double worldTime = -1;
  uint32_t rng = 0x9e3779b9u;

  Impl(World& w, Options o) : world(w), options(std::move(o)) {}

  ~Impl() {
    nextToMake = pendingCount;  // the makers finish the clip in hand and stop
    for (auto& t : makers) t.join();
    if (!context) return;
    alcMakeContextCurrent(context);
    for (Voice& v : voices) alSourceStop(v.al), alSourcei(v.al, AL_BUFFER, 0);
    for (ALuint s : stepSources) alSourceStop(s), alSourcei(s, AL_BUFFER, 0);
    alSourceStop(ambience), alSourcei(ambience, AL_BUFFER, 0);
    for (Voice& v : voices) freeSources.push_back(v.al);
    freeSources.insert(freeSources.end(), std::begin(stepSources), std::end(stepSources));
    freeSources.push_back(ambience);
    alDeleteSources(ALsizei(freeSources.size()), freeSources.data());
    for (ClipBuffer& c : clips) alDeleteBuffers(1, &c.buffer);
    if (muffle) deleteFilters(1, &muffle);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(context);
    alcCloseDevice(device);
  }

  void note(const std::string& line) {
    if (options.note)
      options.note(line);
    else
      std::fprintf(stderr, "%s\n", line.c_str());
  }

  float random() {
    rng ^= rng << 13, rng ^= rng >> 17, rng ^= rng << 5;
    return float(rng >> 8) / 16777216.0f;
  }

  ALuint upload(std::string_view name, float length, const std::vector<int16_t>& pcm) {
    ALuint b = 0;
    alGenBuffers(1, &b);
    alBufferData(b, AL_FORMAT_MONO16, pcm.data(), ALsizei(pcm.size() * sizeof(int16_t)), options.sampleRate);
    clips.push_back({std::string(name), length, b});
    return b;
  }

  ALuint bufferFor(std::string_view name, float length) {
    for (const ClipBuffer& c : clips)
      if (c.name == name && c.length == length) return c.buffer;
    for (size_t i = 0; i < pendingCount; ++i) {
      Pending& p = pending[i];
      if (p.uploaded || p.clip.name != name || p.clip.length != length) continue;
      while (!p.made.load(std::memory_order_acquire)) std::this_thread::yield();  // wanted before it is made
      uploadMade();
      return bufferFor(name, length);
    }
    return upload(name, length, synthesizeClip(name, length, options.sampleRate));
  }

  // The shipped scenes' clips are made on a few threads while the game starts (the music alone
  // takes a good part of a second); each is handed to OpenAL in the first update after it is made.
  void startMaking() {
    const auto& known = knownClips();
    pendingCount = known.size();
    pending = std::make_unique<Pending[]>(pendingCount);
    for (size_t i = 0; i < pendingCount; ++i) pending[i].clip = known[i];
    unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 3u);
    for (unsigned t = 0; t < n; ++t)
      makers.emplace_back([this] {
        for (size_t i; (i = nextToMake.fetch_add(1)) < pendingCount;) {
          pending[i].pcm = synthesizeClip(pending[i].clip.name, pending[i].clip.length, options.sampleRate);
          pending[i].made.store(true, std::memory_order_release);
        }
      });
  }

  void uploadMade() {
    for (size_t i = 0; i < pendingCount; ++i) {
      Pending& p = pending[i];
      if (p.uploaded || !p.made.load(std::memory_order_acquire)) continue;
      upload(p.clip.name, p.clip.length, p.pcm);
      p.uploaded = true;
      std::vector<int16_t>().swap(p.pcm);
      ++uploadedCount;
    }
    if (uploadedCount == pendingCount) {
      for (auto& t : makers) t.join();
      makers.clear();
    }
  }

  void waitForClips() {
    for (size_t i = 0; i < pendingCount; ++i)
      while (!pending[i].made.load(std::memory_order_acquire)) std::this_thread::yield();
    uploadMade();
  }

  void setUpSources() {
    std::vector<ALuint> all(kSources);
    alGenSources(kSources, all.data());
    ambience = all.back(), all.pop_back();
    for (ALuint& s : stepSources) s = all.back(), all.pop_back();
    freeSources = std::move(all);
    for (ALuint s : freeSources) {
      alSourcef(s, AL_REFERENCE_DISTANCE, kReferenceDistance);
      alSourcef(s, AL_MAX_DISTANCE, kMaxDistance);
    }
    for (ALuint s : stepSources) {
      alSourcef(s, AL_REFERENCE_DISTANCE, kReferenceDistance);
      alSourcef(s, AL_MAX_DISTANCE, kMaxDistance);
    }
    alSourcei(ambience, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcei(ambience, AL_LOOPING, AL_TRUE);
    alSourcef(ambience, AL_GAIN, 0.5f);
    voices.reserve(kSources);
    listeners.reserve(8);
    walkers.reserve(8);
    if (alcIsExtensionPresent(device, "ALC_EXT_EFX")) {
      genFilters = reinterpret_cast<LPALGENFILTERS>(alGetProcAddress("alGenFilters"));
      deleteFilters = reinterpret_cast<LPALDELETEFILTERS>(alGetProcAddress("alDeleteFilters"));
      filteri = reinterpret_cast<LPALFILTERI>(alGetProcAddress("alFilteri"));
      filterf = reinterpret_cast<LPALFILTERF>(alGetProcAddress("alFilterf"));
      if (genFilters && deleteFilters && filteri && filterf) {
        genFilters(1, &muffle);
        filteri(muffle, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
        filterf(muffle, AL_LOWPASS_GAIN, 0.55f);
        filterf(muffle, AL_LOWPASS_GAINHF, 0.12f);
      }
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    alDopplerFactor(0);  // steps and doors move slowly; a pitch bend would only sound wrong
    alListenerf(AL_GAIN, options.masterGain);
  }

  // Looks for players, listeners and walkers again: only when the world's objects changed.
  void rescan() {
    epoch = world.impl().structureEpoch;
    std::vector<Component*> sources = world.componentsOfClass("AudioSource");
    for (Voice& v : voices) {
      bool kept = v.source && std::find(sources.begin(), sources.end(), v.source.get()) != sources.end();
      if (!kept) v.source = nullptr;
    }
    std::erase_if(voices, [&](Voice& v) {
      if (v.source) return false;
      alSourceStop(v.al);
      alSourcei(v.al, AL_BUFFER, 0);
      freeSources.push_back(v.al);
      return true;
    });
    for (Component* c : sources) {
      auto* s = static_cast<AudioSource*>(c);
      auto it =
          std::find_if(voices.begin(), voices.end(), [&](const Voice& v) { return v.source.get() == s; });
      if (it == voices.end()) {
        if (freeSources.empty()) continue;  // more players than voices: the newest go unheard
        Voice v;
        v.source = Ref<AudioSource>(s);
        v.al = freeSources.back(), freeSources.pop_back();
        voices.push_back(std::move(v));
        it = voices.end() - 1;
      }
      it->spatial = isSpatial(s->gameObject());
      const Collider* body = s->gameObject().component<Collider>();
      it->mouth = body ? body->center : Vec3{0, 1, 0};
      alSourcei(it->al, AL_SOURCE_RELATIVE, it->spatial ? AL_FALSE : AL_TRUE);
      if (!it->spatial) alSource3f(it->al, AL_POSITION, 0, 0, 0);
    }
    listeners.clear();
    for (Component* c : world.componentsOfClass("AudioListener"))
      listeners.push_back(Ref<AudioListener>(static_cast<AudioListener*>(c)));
    // Walkers: the neighbour and the player by their tags (their stand-ins in cutscenes too); the
    // player's body walker, where there is one, tells a crouch.
    std::vector<Walker> found;
    auto add = [&](GameObject* o, FpsBodyWalker* body, bool player) {
      auto old =
          std::find_if(walkers.begin(), walkers.end(), [&](const Walker& w) { return w.object.get() == o; });
      Walker w;
      if (old != walkers.end())
        w = *old;
      else
        w.object = Ref<GameObject>(o);
      w.body = Ref<FpsBodyWalker>(body);
      w.player = player;
      found.push_back(w);
    };
    for (auto& o : world.impl().objects) {
      if (o->compareTag("Chacha")) add(o.get(), nullptr, false);
      if (o->compareTag("Player")) add(o.get(), o->component<FpsBodyWalker>(), true);
    }
    walkers = std::move(found);
    house = Ref<GameObject>(world.find("House"));
  }

  // Whether something solid stands between the ear and a sound at `at` (its middle, a metre up):
  // triggers, bodies and the sound's own object let it through.
  bool walledOff(Vec3 at, const GameObject* own) {
    Vec3 d = at - ear;
    float length = d.length();
    if (!muffle || length < 0.6f) return false;
    Vec3 dir = d / length, from = ear;
    float left = length - 0.3f;
    for (int k = 0; k < 4 && left > 0; ++k) {
      RaycastHit hit;
      if (!world.physics().raycast(from, dir, left, &hit)) return false;
      const GameObject* o = hit.object;
      bool through = !o || (hit.collider && hit.collider->isTrigger) || o->compareTag("Player") ||
                     o->compareTag("Chacha") ||
                     (own && (o == own || o->isDescendantOf(*own) || own->isDescendantOf(*o)));
      if (!through) return true;
      float past = hit.distance + 0.05f;
      from = from + dir * past, left -= past;
    }
    return false;
  }

  void setMuffled(ALuint source, bool muffled) {
    if (muffle) alSourcei(source, AL_DIRECT_FILTER, ALint(muffled ? muffle : AL_FILTER_NULL));
  }

  void mirror(Voice& v) {
    AudioSource* s = v.source.get();
    if (!s) return;
    bool playing = s->isPlaying();
    if (s->playCount() != v.playCount) {
      v.playCount = s->playCount();
      if (playing) {
        if (v.clip != s->clip) {
          v.clip = s->clip;
          v.buffer = bufferFor(v.clip->name, v.clip->length);
        }
        alSourceStop(v.al);
        alSourcei(v.al, AL_BUFFER, ALint(v.buffer));
        alSourcePlay(v.al);
        v.sounding = true;
      }
    }
    if (!playing && v.sounding) {
      alSourceStop(v.al);
      v.sounding = false;
    }
    if (!v.sounding) return;
    alSourcef(v.al, AL_GAIN, std::clamp(s->volume, 0.0f, 4.0f));
    alSourcei(v.al, AL_LOOPING, s->loop ? AL_TRUE : AL_FALSE);
    if (v.spatial) {
      ALfloat p[3];
      Vec3 at = s->gameObject().transformPoint(v.mouth);
      toAl(at, p);
      alSourcefv(v.al, AL_POSITION, p);
      bool muffled = walledOff(at, &s->gameObject());
      if (muffled != v.muffled) setMuffled(v.al, muffled), v.muffled = muffled;
    }
  }

  void step(Walker& w, double seconds) {
    GameObject* o = w.object.get();
    if (!o || !o->activeInHierarchy()) {
      w.placed = false;
      return;
    }
    Vec3 p = o->position();
    Vec3 d = p - w.last;
    float moved = std::sqrt(d.x * d.x + d.z * d.z);
    bool wasPlaced = w.placed;
    w.last = p, w.placed = true;
    if (!wasPlaced || moved > 2.5f || seconds <= 0) return;  // a teleport is no walk
    float speed = moved / float(seconds);
    if (speed < 0.3f) {
      w.sinceStep = std::min(w.sinceStep, 0.4f);  // standing: the next move starts with a step soon
      return;
    }
    w.sinceStep += moved;
    float stride = std::clamp(0.55f + 0.12f * speed, 0.7f, 1.25f);
    if (w.sinceStep < stride) return;
    w.sinceStep = 0;
    float gain;
    if (w.player)
      gain = w.body && w.body->crouched ? 0.12f : speed > 3 ? 0.45f : 0.3f;
    else
      gain = speed > 3 ? 1.0f : 0.75f;
    RaycastHit hit;
    bool wood = house && world.physics().raycast(p + Vec3{0, 0.5f, 0}, {0, -1, 0}, 1.5f, &hit) &&
                hit.object && (hit.object == house.get() || hit.object->isDescendantOf(*house));
    ALuint s = stepSources[nextStep];
    nextStep = (nextStep + 1) % kStepVoices;
    alSourceStop(s);
    alSourcei(s, AL_BUFFER,
              ALint(bufferFor(wood ? kFootstepWoodClip : kFootstepGrassClip, wood ? 0.35f : 0.3f)));
    alSourcef(s, AL_GAIN, gain);
    alSourcef(s, AL_PITCH, (w.player ? 1.0f : 0.85f) * (0.93f + 0.14f * random()));
    ALfloat at[3];
    toAl(p, at);
    alSourcefv(s, AL_POSITION, at);
    setMuffled(s, walledOff(p + Vec3{0, 1, 0}, o));
    alSourcePlay(s);
  }

  void place(const Listener& l) {
    ear = l.position;
    ALfloat p[3], orientation[6];
    toAl(l.position, p);
    toAl(l.rotation * Vec3::forward(), orientation);
    toAl(l.rotation * Vec3::up(), orientation + 3);
    alListenerfv(AL_POSITION, p);
    alListenerfv(AL_ORIENTATION, orientation);
  }

  void update(double seconds, const Listener* given) {
    if (!context) return;
    alcMakeContextCurrent(context);
    if (uploadedCount < pendingCount) uploadMade();
    if (world.impl().structureEpoch != epoch) rescan();

    bool any = false, on = false;
    const GameObject* listenerObject = nullptr;
    for (const Ref<AudioListener>& l : listeners) {
      if (!l) continue;
      any = true;
      on |= l->enabled();
      if (!listenerObject || (l->enabled() && l->gameObject().activeInHierarchy()))
        listenerObject = &l->gameObject();
    }
    // A listener switched off with its object (the player's camera during a cutscene) still
    // hears: only a disabled one silences, as the pause does.
    alListenerf(AL_GAIN, any && !on ? 0.0f : options.masterGain);
    if (given)
      place(*given);
    else if (listenerObject)
      place({listenerObject->position(), listenerObject->rotation()});
    for (Voice& v : voices) mirror(v);
    // Walkers move with the world's steps, which an update per drawn frame may not follow.
    double now = world.clock().realTime(), stepped = now - worldTime;
    worldTime = now;
    if (stepped > 0)
      for (Walker& w : walkers) step(w, stepped);
    if (any != ambiencePlaying) {
      ambiencePlaying = any;
      if (any) {
        alSourcei(ambience, AL_BUFFER, ALint(bufferFor(kNightAmbienceClip, kNightAmbienceLength)));
        alSourcePlay(ambience);
      } else
        alSourceStop(ambience);
    }
    if (render) renderFor(seconds);
  }

  void renderFor(double seconds) {
    pendingFrames += seconds * options.sampleRate;
    while (pendingFrames >= 1) {
      int n = int(std::min<double>(pendingFrames, kRenderFrames));
      render(device, mix.data(), n);
      pendingFrames -= n;
      frames += uint64_t(n);
      if (wav.isOpen()) wav.write({mix.data(), size_t(n) * 2});
    }
  }
};

std::unique_ptr<AudioOut> AudioOut::create(World& world, Options options, std::string* error) {
  auto impl = std::make_unique<Impl>(world, std::move(options));
  Impl& m = *impl;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return nullptr;
  };
  if (m.options.sampleRate < 8000 || m.options.sampleRate > 192000)
    return fail("audio: sample rate " + std::to_string(m.options.sampleRate) + " is not 8000 to 192000");
  if (m.options.output == Output::Loopback) {
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback"))
      return fail("audio: OpenAL has no loopback device");
    auto open = reinterpret_cast<LoopbackOpen>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    m.render = reinterpret_cast<RenderSamples>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    m.device = open && m.render ? open(nullptr) : nullptr;
    if (!m.device) return fail("audio: cannot open OpenAL's loopback device");
    // Plain stereo panning, no head-related filters: the same mix on every machine, and left is
    // louder in the left channel.
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_SHORT_SOFT,
                            ALC_FREQUENCY,
                            m.options.sampleRate,
                            ALC_HRTF_SOFT,
                            ALC_FALSE,
                            0};
    m.context = alcCreateContext(m.device, attrs);
    if (!m.context) {
      alcCloseDevice(m.device), m.device = nullptr;
      return fail("audio: the loopback device refuses 16-bit stereo at " +
                  std::to_string(m.options.sampleRate));
    }
    m.mix.resize(size_t(kRenderFrames) * 2);
    std::string why;
    if (!m.options.wavPath.empty() && !m.wav.open(m.options.wavPath, m.options.sampleRate, 2, &why))
      return fail("audio: " + why);
  } else {
    withoutStderr([&] {
      m.device = alcOpenDevice(nullptr);
      if (!m.device) return;
      const ALCint attrs[] = {ALC_FREQUENCY, m.options.sampleRate, 0};
      m.context = alcCreateContext(m.device, attrs);
      if (!m.context) alcCloseDevice(m.device), m.device = nullptr;
    });
    if (!m.context) {
      m.note("audio: no sound device; playing silently");
      return std::unique_ptr<AudioOut>(new AudioOut(std::move(impl)));
    }
  }
  alcMakeContextCurrent(m.context);
  if (m.options.synthesizeAll) m.startMaking();
  m.setUpSources();
  return std::unique_ptr<AudioOut>(new AudioOut(std::move(impl)));
}

AudioOut::AudioOut(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
AudioOut::~AudioOut() = default;

void AudioOut::update(double realSeconds) { impl_->update(realSeconds, nullptr); }
void AudioOut::update(double realSeconds, const Listener& listener) { impl_->update(realSeconds, &listener); }

bool AudioOut::finish() {
  if (impl_->wav.isOpen()) impl_->writeFailed |= !impl_->wav.close();
  return !impl_->writeFailed;
}

void AudioOut::waitForClips() {
  if (impl_->context) alcMakeContextCurrent(impl_->context), impl_->waitForClips();
}

bool AudioOut::audible() const { return impl_->context != nullptr; }
int AudioOut::sampleRate() const { return impl_->options.sampleRate; }
uint64_t AudioOut::framesRendered() const { return impl_->frames; }

}  // namespace hush
