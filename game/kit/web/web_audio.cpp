// Sound on the web: the audio device the sound side opens is the page's Web
// Audio output, which the frame loop feeds from the kit's own mixer (or which
// pulls the mixer itself where the browser has no audio worklet), and the
// streams that bring each sound to the mixer's rate and channels are
// a small converter of ours (compat/SDL.h declares both as the sound side
// calls them).
//
// Browsers start audio only after a gesture: the audio context is made (or
// resumed) at the player's first click, tap or key. Until it runs, the frame
// loop pulls the mixer by the clock and drops what it makes, so plays keep
// their time and end as they would have been heard.
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kit/web/compat/SDL.h"
#include "kit/web/web.h"

// The stream: source frames brought to the target's channels as they are
// put, then read at the target rate by linear interpolation (nothing is
// interpolated when the rates are equal).
struct _SDL_AudioStream {
  int sourceChannels = 0;
  int targetChannels = 0;
  int sourceRate = 0;
  int targetRate = 0;
  std::vector<float> frames;   // target channels, interleaved
  size_t first = 0;            // frames before this one are used up
  double position = 0;         // source frame of the next output frame, from first
};

namespace {

constexpr int kOutputRate = 44100;   // CD rate: most game sounds need no conversion
constexpr int kOutputChannels = 2;
constexpr SDL_AudioDeviceID kDevice = 1;

struct Output {
  bool open = false;
  bool playing = false;
  SDL_AudioCallback callback = nullptr;
  void* userdata = nullptr;
  std::vector<float> pulled;
  std::vector<float> planar;   // what the page takes: all left, then all right
  double lastFeed = 0;
  double owedFrames = 0;
};

Output output;
const char* lastError = "";

size_t FramesHeld(const SDL_AudioStream& stream) {
  return stream.frames.size() / size_t(stream.targetChannels) - stream.first;
}

// Output frames that can be made from what is held.
int FramesReady(const SDL_AudioStream& stream) {
  size_t held = FramesHeld(stream);
  if (stream.sourceRate == stream.targetRate) return int(held - size_t(stream.position));
  double step = double(stream.sourceRate) / stream.targetRate;
  // Frame k needs source frames floor(position + k * step) and the one after.
  double room = double(held) - 1.0 - stream.position;
  if (room < 0) return 0;
  return int(std::floor(room / step)) + 1;
}

}  // namespace

// The page's output: an audio worklet where the browser has one, fed from
// the frame loop (the page's thread is not woken for sound at all while the
// game runs); a script processor, which pulls the mixer on the page's thread,
// where it has not (pages served over plain http from another host).
EM_JS(int, JsAudioOpen, (int rate), {
  var Context = window.AudioContext || window.webkitAudioContext;
  if (!Context) return 0;
  var audio = Module['varnockAudio'] = {context: null, node: null, mode: "", listeners: [], sentEnd: 0,
                                        underruns: 0};
  // The worklet plays what it is sent, in order, and asks for more only when
  // it is about to run out (a frame loop held up, a hidden page's slow
  // timers). Each message is a block of frames, all left then all right.
  var processor = "class VarnockOutput extends AudioWorkletProcessor {\n" +
    "  constructor() {\n" +
    "    super(); this.blocks = []; this.offset = 0; this.held = 0; this.asked = false; this.underruns = 0;\n" +
    "    this.port.onmessage = (event) => {\n" +
    "      if (event.data === 'underruns') { this.port.postMessage({underruns: this.underruns}); return; }\n" +
    "      this.blocks.push(event.data); this.held += event.data.length / 2; this.asked = false;\n" +
    "    };\n" +
    "  }\n" +
    "  process(inputs, outputs) {\n" +
    "    const left = outputs[0][0], right = outputs[0][1], n = left.length;\n" +
    "    let i = 0;\n" +
    "    while (i < n && this.blocks.length) {\n" +
    "      const block = this.blocks[0], frames = block.length / 2;\n" +
    "      const take = Math.min(n - i, frames - this.offset);\n" +
    "      left.set(block.subarray(this.offset, this.offset + take), i);\n" +
    "      right.set(block.subarray(frames + this.offset, frames + this.offset + take), i);\n" +
    "      i += take; this.offset += take; this.held -= take;\n" +
    "      if (this.offset == frames) { this.blocks.shift(); this.offset = 0; }\n" +
    "    }\n" +
    "    if (i < n) { left.fill(0, i); right.fill(0, i); if (i > 0) this.underruns++; }\n" +
    "    if (this.held < " + (rate * 25 / 1000 | 0) + " && !this.asked) { this.asked = true; this.port.postMessage(this.held); }\n" +
    "    return true;\n" +
    "  }\n" +
    "}\n" +
    "registerProcessor('varnock-output', VarnockOutput);\n";
  function useScriptProcessor() {
    var node = audio.context.createScriptProcessor(2048, 0, 2);
    node.onaudioprocess = function(event) {
      var out = event.outputBuffer, frames = out.length;
      var left = out.getChannelData(0), right = out.getChannelData(1);
      var pointer = Module['_varnock_web_audio_pull'](frames);
      if (!pointer) {
        left.fill(0);
        right.fill(0);
        return;
      }
      // The left channel's frames, then the right's.
      var base = pointer >> 2;
      left.set(HEAPF32.subarray(base, base + frames));
      right.set(HEAPF32.subarray(base + frames, base + 2 * frames));
    };
    node.connect(audio.context.destination);
    audio.node = node;
    audio.mode = 'script-processor';
  }
  function useWorklet() {
    var url = URL.createObjectURL(new Blob([processor], {type: 'application/javascript'}));
    audio.context.audioWorklet.addModule(url).then(function() {
      URL.revokeObjectURL(url);
      if (!audio.context) return;
      var node = new AudioWorkletNode(audio.context, 'varnock-output',
                                      {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
      node.port.onmessage = function(event) {
        if (event.data && event.data.underruns !== undefined) {
          audio.underruns = event.data.underruns;
        } else {
          Module['varnockAudioFeed']();
        }
      };
      node.connect(audio.context.destination);
      audio.node = node;
      audio.mode = 'worklet';
    }).catch(function(error) {
      URL.revokeObjectURL(url);
      console.warn('Varnock: no audio worklet, sound on the page thread instead', error);
      if (audio.context && !audio.node) useScriptProcessor();
    });
  }
  function start() {
    if (!audio.context) {
      try {
        audio.context = new Context({sampleRate: rate, latencyHint: 'interactive'});
      } catch (e) {
        return;
      }
      if (audio.context.audioWorklet && typeof AudioWorkletNode == 'function') {
        useWorklet();
      } else {
        useScriptProcessor();
      }
    }
    if (audio.context.state != 'running' && !quiet()) audio.context.resume().catch(function() {});
  }
  // Once the worklet holds less than 60 ms, tops it up to 100 ms ahead of
  // what it plays now: in blocks a few frames long (each block sent costs the
  // page a message), and enough to last until the next frames even at rest
  // (three frames at a time).
  Module['varnockAudioFeed'] = function() {
    if (!audio.context || audio.mode != 'worklet' || audio.context.state != 'running') return;
    var now = audio.context.currentTime * rate;
    // Run out (or just begun): what is sent now plays at once.
    if (audio.sentEnd < now) audio.sentEnd = now;
    if (audio.sentEnd - now >= rate * 60 / 1000) return;
    var frames = Math.floor(now + rate * 100 / 1000 - audio.sentEnd);
    var pointer = Module['_varnock_web_audio_pull'](frames);
    if (!pointer) return;
    var block = HEAPF32.slice(pointer >> 2, (pointer >> 2) + 2 * frames);
    audio.node.port.postMessage(block, [block.buffer]);
    audio.sentEnd += frames;
  };
  // A hidden page is silent, and so is a game held for good (pre.js).
  function quiet() {
    var still = Module['varnockStill'];
    return still ? !still.moving() : document.hidden;
  }
  function onVisible() {
    if (!audio.context) return;
    (quiet() ? audio.context.suspend() : audio.context.resume()).catch(function() {});
  }
  ['pointerdown', 'pointerup', 'touchend', 'keydown', 'click'].forEach(function(type) {
    window.addEventListener(type, start, true);
    audio.listeners.push([window, type, start]);
  });
  document.addEventListener('visibilitychange', onVisible);
  audio.listeners.push([document, 'visibilitychange', onVisible]);
  return 1;
});

// 0: the page plays nothing yet; 1: its output pulls the mixer itself; 2: it
// is fed from the frame loop.
EM_JS(int, JsAudioMode, (), {
  var audio = Module['varnockAudio'];
  if (!audio || !audio.context || !audio.node || audio.context.state != 'running') return 0;
  return audio.mode == 'worklet' ? 2 : 1;
});

EM_JS(void, JsAudioFeed, (), { Module['varnockAudioFeed'](); });

EM_JS(void, JsAudioClose, (), {
  var audio = Module['varnockAudio'];
  if (!audio) return;
  audio.listeners.forEach(function(l) { l[0].removeEventListener(l[1], l[2], true); });
  if (audio.node) {
    audio.node.disconnect();
    if (audio.node.port) audio.node.port.onmessage = null;
  }
  if (audio.context) audio.context.close().catch(function() {});
  Module['varnockAudio'] = null;
});

int SDL_InitSubSystem(Uint32) { return 0; }
void SDL_QuitSubSystem(Uint32) {}
const char* SDL_GetError() { return lastError; }

void SDL_Log(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vfprintf(stderr, format, arguments);
  va_end(arguments);
  std::fputc('\n', stderr);
}

SDL_AudioDeviceID SDL_OpenAudioDevice(const char*, int, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int) {
  if (output.open || !desired || desired->format != AUDIO_F32SYS ||
      desired->channels != kOutputChannels || !desired->callback) {
    lastError = "unsupported audio format";
    return 0;
  }
  if (!JsAudioOpen(kOutputRate)) {
    lastError = "this browser has no Web Audio";
    return 0;
  }
  output = Output{};
  output.open = true;
  output.callback = desired->callback;
  output.userdata = desired->userdata;
  output.lastFeed = kit::web::GameNow();
  if (obtained) {
    *obtained = *desired;
    obtained->freq = kOutputRate;
    obtained->samples = 2048;
  }
  return kDevice;
}

void SDL_PauseAudioDevice(SDL_AudioDeviceID device, int pauseOn) {
  if (device == kDevice && output.open) output.playing = pauseOn == 0;
}

// The page's output never goes away on its own: a suspended context is
// resumed at the next gesture.
SDL_AudioStatus SDL_GetAudioDeviceStatus(SDL_AudioDeviceID device) {
  if (device != kDevice || !output.open) return SDL_AUDIO_STOPPED;
  return output.playing ? SDL_AUDIO_PLAYING : SDL_AUDIO_PAUSED;
}

void SDL_CloseAudioDevice(SDL_AudioDeviceID device) {
  if (device != kDevice || !output.open) return;
  JsAudioClose();
  output = Output{};
}

SDL_AudioStream* SDL_NewAudioStream(SDL_AudioFormat sourceFormat, Uint8 sourceChannels, int sourceRate,
                                    SDL_AudioFormat targetFormat, Uint8 targetChannels, int targetRate) {
  if (sourceFormat != AUDIO_F32SYS || targetFormat != AUDIO_F32SYS || sourceChannels == 0 ||
      targetChannels == 0 || sourceRate <= 0 || targetRate <= 0) {
    lastError = "unsupported stream";
    return nullptr;
  }
  auto* stream = new SDL_AudioStream;
  stream->sourceChannels = sourceChannels;
  stream->targetChannels = targetChannels;
  stream->sourceRate = sourceRate;
  stream->targetRate = targetRate;
  return stream;
}

int SDL_AudioStreamPut(SDL_AudioStream* stream, const void* data, int length) {
  if (!stream || !data || length < 0) return -1;
  const int in = stream->sourceChannels;
  const int out = stream->targetChannels;
  const size_t count = size_t(length) / (sizeof(float) * size_t(in));
  const auto* source = static_cast<const float*>(data);
  // Drop what is used up before growing.
  if (stream->first > 4096) {
    stream->frames.erase(stream->frames.begin(), stream->frames.begin() + ptrdiff_t(stream->first * size_t(out)));
    stream->first = 0;
  }
  size_t at = stream->frames.size();
  stream->frames.resize(at + count * size_t(out));
  float* target = stream->frames.data() + at;
  if (in == out) {
    std::memcpy(target, source, sizeof(float) * count * size_t(in));
    return 0;
  }
  for (size_t f = 0; f < count; ++f, source += in, target += out) {
    if (in == 1) {
      std::fill(target, target + out, source[0]);
    } else if (out == 1) {
      float sum = 0;
      for (int c = 0; c < in; ++c) sum += source[c];
      target[0] = sum / float(in);
    } else {
      for (int c = 0; c < out; ++c) target[c] = c < in ? source[c] : 0.0f;
    }
  }
  return 0;
}

int SDL_AudioStreamAvailable(SDL_AudioStream* stream) {
  if (!stream) return 0;
  return FramesReady(*stream) * stream->targetChannels * int(sizeof(float));
}

int SDL_AudioStreamGet(SDL_AudioStream* stream, void* data, int length) {
  if (!stream || !data || length < 0) return -1;
  const int channels = stream->targetChannels;
  int count = std::min(FramesReady(*stream), length / (channels * int(sizeof(float))));
  auto* target = static_cast<float*>(data);
  const float* held = stream->frames.data() + stream->first * size_t(channels);
  if (stream->sourceRate == stream->targetRate) {
    std::memcpy(target, held + size_t(stream->position) * size_t(channels),
                sizeof(float) * size_t(count) * size_t(channels));
    stream->position += count;
  } else {
    const double step = double(stream->sourceRate) / stream->targetRate;
    for (int f = 0; f < count; ++f) {
      size_t index = size_t(stream->position);
      float fraction = float(stream->position - double(index));
      const float* a = held + index * size_t(channels);
      const float* b = a + channels;
      for (int c = 0; c < channels; ++c) target[f * channels + c] = a[c] + (b[c] - a[c]) * fraction;
      stream->position += step;
    }
  }
  size_t used = size_t(stream->position);
  stream->first += used;
  stream->position -= double(used);
  return count * channels * int(sizeof(float));
}

void SDL_FreeAudioStream(SDL_AudioStream* stream) { delete stream; }

namespace kit::web {

// Before the page's audio runs (no gesture yet, or suspended), the mixer is
// pulled by the clock and what it makes is dropped.
void AudioFrame() {
  if (!output.open) return;
  double now = GameNow();
  double elapsed = std::min(now - output.lastFeed, 1000.0);
  output.lastFeed = now;
  int mode = JsAudioMode();
  if (mode != 0 || !output.playing) {
    output.owedFrames = 0;
    if (mode == 2 && output.playing) JsAudioFeed();
    return;
  }
  output.owedFrames += elapsed * kOutputRate / 1000.0;
  int frames = int(output.owedFrames);
  output.owedFrames -= frames;
  output.pulled.resize(size_t(2048) * kOutputChannels);
  while (frames > 0) {
    int block = std::min(frames, 2048);
    output.callback(output.userdata, reinterpret_cast<Uint8*>(output.pulled.data()),
                    block * kOutputChannels * int(sizeof(float)));
    frames -= block;
  }
}

}  // namespace kit::web

// The page's audio output asks for frames of stereo, one channel after the
// other, as the page's buffers hold them: two block copies there.
extern "C" EMSCRIPTEN_KEEPALIVE float* varnock_web_audio_pull(int frames) {
  if (!output.open || !output.playing || frames <= 0) return nullptr;
  output.pulled.resize(size_t(frames) * kOutputChannels);
  output.callback(output.userdata, reinterpret_cast<Uint8*>(output.pulled.data()),
                  frames * kOutputChannels * int(sizeof(float)));
  output.planar.resize(output.pulled.size());
  float* left = output.planar.data();
  float* right = left + frames;
  for (int i = 0; i < frames; ++i) {
    left[i] = output.pulled[2 * size_t(i)];
    right[i] = output.pulled[2 * size_t(i) + 1];
  }
  return output.planar.data();
}
