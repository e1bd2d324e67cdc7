// The few SDL calls the sound side makes (an audio device pulled by a
// callback, and audio streams that convert a sound to the mixer's rate and
// channels), declared for the web build, where they are answered by the
// page's Web Audio output and a converter of our own (web/web_audio.cpp).
// Nothing else of SDL exists on the web.
#pragma once

#include <cstdint>

using Uint8 = uint8_t;
using Uint16 = uint16_t;
using Uint32 = uint32_t;
using SDL_AudioFormat = Uint16;
using SDL_AudioDeviceID = Uint32;
using SDL_AudioCallback = void (*)(void* userdata, Uint8* stream, int length);

constexpr SDL_AudioFormat AUDIO_F32SYS = 0x8120;   // 32-bit float, native byte order
constexpr Uint32 SDL_INIT_AUDIO = 0x10;
constexpr int SDL_AUDIO_ALLOW_FREQUENCY_CHANGE = 0x1;
constexpr int SDL_AUDIO_ALLOW_SAMPLES_CHANGE = 0x8;

enum SDL_AudioStatus { SDL_AUDIO_STOPPED = 0, SDL_AUDIO_PLAYING, SDL_AUDIO_PAUSED };

struct SDL_AudioSpec {
  int freq;
  SDL_AudioFormat format;
  Uint8 channels;
  Uint8 silence;
  Uint16 samples;
  Uint16 padding;
  Uint32 size;
  SDL_AudioCallback callback;
  void* userdata;
};

int SDL_InitSubSystem(Uint32 flags);
void SDL_QuitSubSystem(Uint32 flags);
const char* SDL_GetError();
void SDL_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int isCapture, const SDL_AudioSpec* desired,
                                      SDL_AudioSpec* obtained, int allowedChanges);
void SDL_PauseAudioDevice(SDL_AudioDeviceID device, int pauseOn);
SDL_AudioStatus SDL_GetAudioDeviceStatus(SDL_AudioDeviceID device);
void SDL_CloseAudioDevice(SDL_AudioDeviceID device);

struct _SDL_AudioStream;
using SDL_AudioStream = _SDL_AudioStream;
SDL_AudioStream* SDL_NewAudioStream(SDL_AudioFormat sourceFormat, Uint8 sourceChannels, int sourceRate,
                                    SDL_AudioFormat targetFormat, Uint8 targetChannels, int targetRate);
int SDL_AudioStreamPut(SDL_AudioStream* stream, const void* data, int length);
int SDL_AudioStreamGet(SDL_AudioStream* stream, void* data, int length);
int SDL_AudioStreamAvailable(SDL_AudioStream* stream);
void SDL_FreeAudioStream(SDL_AudioStream* stream);
