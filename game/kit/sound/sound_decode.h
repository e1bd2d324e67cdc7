// Sound files held in memory: recognising them, checking them and decoding
// them to interleaved float samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct OggVorbis_File;
struct mpg123_handle_struct;

namespace kit {

enum class SoundFormat { Pcm, Vorbis, Mp3 };

// Largest sound file the kit reads; a few minutes of music fit many times over.
constexpr size_t kMaxSoundFileBytes = 64u << 20;
// Sounds up to this long are decoded whole at load; longer ones stream as they play.
constexpr int kWholeDecodeSeconds = 10;
constexpr int kMinSoundRate = 4000;
constexpr int kMaxSoundRate = 192000;
constexpr int kMaxSoundChannels = 8;
// Longer than any music we would ship; a longer claim is a damaged file.
constexpr int64_t kMaxSoundSeconds = 3 * 3600;

// The open file a long sound loaded from a file streams from as it plays:
// music is read a little at a time rather than held whole in memory. The
// descriptor stays with the file that was checked, even when the name is
// later given to another file or removed.
struct StreamFile {
  StreamFile(int fd, size_t size) : fd(fd), size(size) {}
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;
  ~StreamFile();
  int fd;
  size_t size;   // the length checked at load; reads never go past it
  // Set when the file was still being written at load (see
  // SetGrowingFileQuery): its readers then go on as far as it has grown.
  std::string growingPath;
};

// Asked at load and as a tune plays whether the file at path is still being
// written by someone else (a download that lands in it): a long Ogg sound then
// opens on what is there, and its plays wait for more where they catch up with
// the writer, in silence, rather than end. Unset (the default), every file is
// whole when it is read.
using GrowingFileQuery = bool (*)(const char* path);
void SetGrowingFileQuery(GrowingFileQuery query);
// ReadSoundFrames' answer for a play that has caught up with a growing file.
constexpr int kSoundFramesWaiting = -2;

// One loaded sound; shared, never changed once loaded.
struct SoundData {
  SoundFormat format = SoundFormat::Pcm;  // where the samples come from
  int rate = 0;                           // sample frames per second
  int channels = 0;
  int64_t frames = 0;                     // total sample frames (the most a sound may
                                          // have, for one loaded while its file grew)
  std::vector<uint8_t> bytes;             // the compressed file, while streaming from memory
  std::shared_ptr<const StreamFile> file; // or the file itself, while streaming from it
  std::vector<float> pcm;                 // every sample, when decoded whole
};

// Decodes or checks a sound file. wholeLimitFrames: sounds up to that many
// frames are decoded whole (by default, kWholeDecodeSeconds of it); longer ones
// keep their bytes and are checked without being decoded whole. nullptr when
// the bytes are neither Ogg Vorbis nor MP3, or are damaged.
std::shared_ptr<const SoundData> DecodeSoundBytes(std::vector<uint8_t> bytes,
                                                  int64_t wholeLimitFrames = -1);
std::shared_ptr<const SoundData> DecodeVorbisBytes(std::vector<uint8_t> bytes,
                                                   int64_t wholeLimitFrames = -1);
std::shared_ptr<const SoundData> DecodeMp3Bytes(std::vector<uint8_t> bytes,
                                                int64_t wholeLimitFrames = -1);

// The same for the file at path, read whole once to be checked. A sound long
// enough to stream keeps the open file instead of its bytes. nullptr when the
// file cannot be read or is no sound.
std::shared_ptr<const SoundData> DecodeSoundFile(const char* path, int64_t wholeLimitFrames = -1);

// A sound made of samples already in memory (interleaved).
std::shared_ptr<const SoundData> MakePcmSound(std::vector<float> samples, int rate, int channels);

// Cheap structural checks: every page of an Ogg stream present with a good
// checksum and the stream ended; every MP3 frame whole, the same kind
// throughout, and nothing but tags around them.
bool CheckOggPages(const uint8_t* data, size_t size);
struct Mp3Layout {
  int rate = 0;
  int channels = 0;
  int64_t frameCount = 0;   // MPEG frames
  int64_t samples = 0;      // sample frames those hold (before gapless trimming)
};
bool CheckMp3Frames(const uint8_t* data, size_t size, Mp3Layout* layout);

// Reads one play of a sound from its beginning: from bytes in memory, or
// from an open file when fd is set (each play keeps its own place in it).
struct MemoryCursor {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;
  int fd = -1;
  const char* growing = nullptr;   // the file's path while it is still being written
  bool starved = false;            // a read found nothing more yet
};

struct SoundReader {
  SoundReader() = default;
  SoundReader(const SoundReader&) = delete;
  SoundReader& operator=(const SoundReader&) = delete;
  ~SoundReader();

  std::shared_ptr<const SoundData> data;
  int64_t pcmPos = 0;                  // Pcm sounds
  MemoryCursor cursor;                 // compressed sounds
  OggVorbis_File* vorbis = nullptr;
  mpg123_handle_struct* mp3 = nullptr;
  bool unseekable = false;             // opened on a file still growing
  int faults = 0;
};

// Opens a reader over any sound (whole or streamed); nullptr when the
// decoder cannot be set up.
std::unique_ptr<SoundReader> OpenSoundReader(std::shared_ptr<const SoundData> data);
// Up to maxFrames interleaved frames of data->channels; 0 at the end, -1 on a
// fault that ends the stream, kSoundFramesWaiting when a growing file has not
// yet brought the next ones (ask again later).
int ReadSoundFrames(SoundReader& reader, float* out, int maxFrames);
bool RewindSound(SoundReader& reader);

}  // namespace kit
