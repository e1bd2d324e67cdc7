#include "kit/sound/sound_decode.h"

#include <fcntl.h>
#include <mpg123.h>
#include <ogg/ogg.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace kit {
namespace {

constexpr int kChunkFrames = 4096;
// How far ahead of vorbisfile's reading a growing file must be before it is
// let read on: it takes a page at a time (up to 64 KiB), and a read that finds
// nothing would be taken for the end of the stream.
constexpr size_t kGrowingMargin = 72 * 1024;

GrowingFileQuery growingQuery = nullptr;

// A growing file's length so far; once its writer is done, it is whole.
void Refresh(MemoryCursor& cursor) {
  if (!cursor.growing || cursor.fd < 0) return;
  bool more = growingQuery && growingQuery(cursor.growing);
  struct stat info{};
  if (fstat(cursor.fd, &info) == 0 && info.st_size > 0) {
    cursor.size = std::max(cursor.size, std::min<size_t>(static_cast<size_t>(info.st_size), kMaxSoundFileBytes));
  }
  if (!more) cursor.growing = nullptr;
}

// Whether the reader must wait for a growing file before decoding on.
bool Behind(MemoryCursor& cursor) {
  Refresh(cursor);
  return cursor.growing && cursor.size - cursor.pos < kGrowingMargin;
}

// Up to n bytes from the cursor's place, fewer at its end. A file that has
// shrunk or cannot be read gives fewer too, so its stream ends early.
size_t CursorRead(MemoryCursor& cursor, void* out, size_t n) {
  Refresh(cursor);
  n = std::min(n, cursor.size - cursor.pos);
  if (n == 0 && cursor.growing) {
    cursor.starved = true;
    errno = 0;   // vorbisfile takes a read of nothing with errno set for a fault
    return 0;
  }
  if (cursor.fd < 0) {
    std::memcpy(out, cursor.data + cursor.pos, n);
    cursor.pos += n;
    return n;
  }
  size_t done = 0;
  while (done < n) {
    ssize_t got = pread(cursor.fd, static_cast<uint8_t*>(out) + done, n - done,
                        static_cast<off_t>(cursor.pos + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  cursor.pos += done;
  return done;
}

// vorbisfile reads the file through these, from memory or the open file.
size_t VorbisRead(void* ptr, size_t size, size_t count, void* source) {
  auto* cursor = static_cast<MemoryCursor*>(source);
  if (size == 0) return 0;
  Refresh(*cursor);
  size_t items = std::min(count, (cursor->size - cursor->pos) / size);
  return CursorRead(*cursor, ptr, items * size) / size;
}

int64_t SeekTarget(const MemoryCursor& cursor, int64_t offset, int whence) {
  int64_t base = whence == SEEK_SET   ? 0
                 : whence == SEEK_CUR ? static_cast<int64_t>(cursor.pos)
                 : whence == SEEK_END ? static_cast<int64_t>(cursor.size)
                                      : -1;
  if (base < 0) return -1;
  if (offset > static_cast<int64_t>(cursor.size) || offset < -static_cast<int64_t>(cursor.size)) {
    return -1;
  }
  int64_t target = base + offset;
  if (target < 0 || target > static_cast<int64_t>(cursor.size)) return -1;
  return target;
}

int VorbisSeek(void* source, ogg_int64_t offset, int whence) {
  auto* cursor = static_cast<MemoryCursor*>(source);
  int64_t target = SeekTarget(*cursor, offset, whence);
  if (target < 0) return -1;
  cursor->pos = static_cast<size_t>(target);
  return 0;
}

long VorbisTell(void* source) { return static_cast<long>(static_cast<MemoryCursor*>(source)->pos); }

const ov_callbacks kVorbisCallbacks = {VorbisRead, VorbisSeek, nullptr, VorbisTell};
// Opened seekable, vorbisfile reads the end of the file for its length: a
// file still growing is opened as a stream instead.
const ov_callbacks kVorbisStreamCallbacks = {VorbisRead, nullptr, nullptr, VorbisTell};

// libmpg123 reads through these in place of a file descriptor.
ssize_t Mp3Read(void* handle, void* buffer, size_t count) {
  return static_cast<ssize_t>(CursorRead(*static_cast<MemoryCursor*>(handle), buffer, count));
}

off_t Mp3Seek(void* handle, off_t offset, int whence) {
  auto* cursor = static_cast<MemoryCursor*>(handle);
  int64_t target = SeekTarget(*cursor, offset, whence);
  if (target < 0) return -1;
  cursor->pos = static_cast<size_t>(target);
  return static_cast<off_t>(target);
}

void InitMp3Library() {
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
}

bool OpenVorbis(SoundReader& reader) {
  reader.vorbis = new OggVorbis_File;
  Refresh(reader.cursor);
  reader.unseekable = reader.cursor.growing != nullptr;
  if (ov_open_callbacks(&reader.cursor, reader.vorbis, nullptr, 0,
                        reader.unseekable ? kVorbisStreamCallbacks : kVorbisCallbacks) != 0) {
    delete reader.vorbis;   // vorbisfile has already cleared it
    reader.vorbis = nullptr;
    return false;
  }
  return true;
}

bool OpenMp3(SoundReader& reader) {
  InitMp3Library();
  int error = MPG123_OK;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  if (!handle) return false;
  reader.mp3 = handle;
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS, 0.0);
  mpg123_format_none(handle);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) {
    if (mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) !=
        MPG123_OK) {
      return false;
    }
  }
  if (mpg123_replace_reader_handle(handle, Mp3Read, Mp3Seek, nullptr) != MPG123_OK) return false;
  return mpg123_open_handle(handle, &reader.cursor) == MPG123_OK;
}

int ReadVorbis(SoundReader& reader, float* out, int maxFrames) {
  int channels = reader.data->channels;
  // A hole is skipped; a run of them means the stream is broken.
  for (int tries = 0; tries < 8; ++tries) {
    if (Behind(reader.cursor)) return kSoundFramesWaiting;
    float** planes = nullptr;
    int section = 0;
    reader.cursor.starved = false;
    long n = ov_read_float(reader.vorbis, &planes, maxFrames, &section);
    if (n == OV_HOLE) continue;
    if (n < 0) return -1;
    // Read as a stream, vorbisfile picks up again where it found nothing.
    if (n == 0) return reader.cursor.starved ? kSoundFramesWaiting : 0;
    vorbis_info* info = ov_info(reader.vorbis, -1);
    if (!info || info->channels != channels || n > maxFrames) return -1;
    for (long i = 0; i < n; ++i) {
      for (int c = 0; c < channels; ++c) out[i * channels + c] = planes[c][i];
    }
    return static_cast<int>(n);
  }
  return -1;
}

int ReadMp3(SoundReader& reader, float* out, int maxFrames) {
  int channels = reader.data->channels;
  size_t frameBytes = sizeof(float) * static_cast<size_t>(channels);
  for (int tries = 0; tries < 8; ++tries) {
    size_t done = 0;
    int result = mpg123_read(reader.mp3, reinterpret_cast<unsigned char*>(out),
                             frameBytes * static_cast<size_t>(maxFrames), &done);
    if (done >= frameBytes) return static_cast<int>(done / frameBytes);
    if (result == MPG123_DONE) return 0;
    if (result == MPG123_NEW_FORMAT) {
      long rate = 0;
      int newChannels = 0, encoding = 0;
      if (mpg123_getformat(reader.mp3, &rate, &newChannels, &encoding) != MPG123_OK ||
          rate != reader.data->rate || newChannels != channels ||
          encoding != MPG123_ENC_FLOAT_32) {
        return -1;
      }
      continue;
    }
    if (result != MPG123_OK) return -1;
  }
  return -1;
}

bool ReadsAsBytes(const uint8_t* data, size_t size, size_t pos, const char* text) {
  size_t n = std::strlen(text);
  return pos + n <= size && std::memcmp(data + pos, text, n) == 0;
}

struct Mp3FrameHeader {
  int version = 0;   // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
  int rate = 0;
  int channels = 0;
  int length = 0;    // bytes, header included
  int samples = 0;
};

// Layer III frame headers only: that is what an MP3 file is.
bool ParseMp3Header(const uint8_t* p, Mp3FrameHeader* header) {
  static const int kBitratesV1[15] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
  static const int kBitratesV2[15] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
  static const int kRates[3] = {44100, 48000, 32000};
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  int version = (p[1] >> 3) & 3;
  int layer = (p[1] >> 1) & 3;
  int bitrateIndex = p[2] >> 4;
  int rateIndex = (p[2] >> 2) & 3;
  if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3 ||
      (p[3] & 3) == 2) {
    return false;
  }
  int padding = (p[2] >> 1) & 1;
  header->version = version;
  header->rate = kRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1 : 2);
  header->channels = (p[3] >> 6) == 3 ? 1 : 2;
  int bitrate = (version == 3 ? kBitratesV1 : kBitratesV2)[bitrateIndex] * 1000;
  header->length = (version == 3 ? 144 : 72) * bitrate / header->rate + padding;
  header->samples = version == 3 ? 1152 : 576;
  return true;
}

// Every page of an Ogg stream present with a good checksum and the stream
// ended, read from the cursor's place a piece at a time.
// A file still growing is checked as far as it has come: its last page may
// be cut short and its end is still to come.
bool CheckOggPagesAt(MemoryCursor& cursor, bool growing = false) {
  uint8_t magic[4] = {};
  const size_t start = cursor.pos;
  if (CursorRead(cursor, magic, 4) != 4 || std::memcmp(magic, "OggS", 4) != 0) return false;
  cursor.pos = start;
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  ogg_page page;
  bool ok = true;
  bool lastEnds = false;
  int64_t pages = 0;
  constexpr size_t kFeed = 64 * 1024;
  while (ok) {
    int result = ogg_sync_pageout(&sync, &page);
    if (result < 0) {
      ok = false;   // bytes skipped: a bad checksum or garbage between pages
    } else if (result > 0) {
      ++pages;
      lastEnds = ogg_page_eos(&page) != 0;
    } else if (cursor.pos < cursor.size) {
      size_t n = std::min(kFeed, cursor.size - cursor.pos);
      char* buffer = ogg_sync_buffer(&sync, static_cast<long>(n));
      if (!buffer || CursorRead(cursor, buffer, n) != n) {
        ok = false;
        break;
      }
      ogg_sync_wrote(&sync, static_cast<long>(n));
    } else {
      break;
    }
  }
  // Anything left over is a page cut short.
  ok = ok && pages > 0 && (growing || (lastEnds && sync.fill == sync.returned));
  ogg_sync_clear(&sync);
  return ok;
}

std::shared_ptr<const SoundData> Finish(std::shared_ptr<SoundData> data, std::unique_ptr<SoundReader> reader,
                                        int64_t claimedFrames, int64_t wholeLimitFrames) {
  if (data->rate < kMinSoundRate || data->rate > kMaxSoundRate || data->channels < 1 ||
      data->channels > kMaxSoundChannels || claimedFrames <= 0 ||
      claimedFrames > kMaxSoundSeconds * data->rate) {
    return nullptr;
  }
  int64_t limit = wholeLimitFrames >= 0 ? wholeLimitFrames
                                        : static_cast<int64_t>(kWholeDecodeSeconds) * data->rate;
  std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * data->channels);
  if (claimedFrames > limit) {
    // Long: checked by its first samples, decoded as it plays.
    int n = ReadSoundFrames(*reader, chunk.data(), kChunkFrames);
    if (n <= 0 && n != kSoundFramesWaiting) return nullptr;
    data->frames = claimedFrames;
    return data;
  }
  // Short: decoded whole now, which also proves every packet good. A stream
  // that yields more than it claimed is cut off at the limit.
  int64_t cap = limit + data->rate;
  std::vector<float> pcm;
  pcm.reserve(static_cast<size_t>(claimedFrames) * data->channels);
  int64_t total = 0;
  for (;;) {
    int n = ReadSoundFrames(*reader, chunk.data(), kChunkFrames);
    if (n < 0) return nullptr;
    if (n == 0) break;
    total += n;
    if (total > cap) return nullptr;
    pcm.insert(pcm.end(), chunk.begin(), chunk.begin() + static_cast<ptrdiff_t>(n) * data->channels);
  }
  if (total == 0) return nullptr;
  reader.reset();
  data->pcm = std::move(pcm);
  data->frames = total;
  data->bytes.clear();
  data->bytes.shrink_to_fit();
  data->file.reset();
  return data;
}

}  // namespace

StreamFile::~StreamFile() {
  if (fd >= 0) close(fd);
}

SoundReader::~SoundReader() {
  if (vorbis) {
    ov_clear(vorbis);
    delete vorbis;
  }
  if (mp3) {
    mpg123_close(mp3);
    mpg123_delete(mp3);
  }
}

void SetGrowingFileQuery(GrowingFileQuery query) { growingQuery = query; }

bool CheckOggPages(const uint8_t* data, size_t size) {
  MemoryCursor cursor{data, size, 0, -1};
  return CheckOggPagesAt(cursor);
}

bool CheckMp3Frames(const uint8_t* data, size_t size, Mp3Layout* layout) {
  size_t pos = 0;
  // ID3v2 tags in front.
  while (ReadsAsBytes(data, size, pos, "ID3") && size - pos >= 10) {
    const uint8_t* tag = data + pos;
    if ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) return false;
    size_t tagSize = (size_t{tag[6]} << 21) | (size_t{tag[7]} << 14) | (size_t{tag[8]} << 7) | tag[9];
    size_t total = 10 + tagSize + ((tag[5] & 0x10) ? 10 : 0);
    if (total > size - pos) return false;
    pos += total;
  }
  Mp3FrameHeader first;
  int64_t frames = 0;
  int64_t samples = 0;
  while (size - pos >= 4) {
    Mp3FrameHeader header;
    if (!ParseMp3Header(data + pos, &header)) break;
    if (frames == 0) {
      first = header;
    } else if (header.version != first.version || header.rate != first.rate ||
               header.channels != first.channels) {
      return false;
    }
    if (static_cast<size_t>(header.length) > size - pos) return false;   // cut short
    pos += static_cast<size_t>(header.length);
    ++frames;
    samples += header.samples;
  }
  if (frames == 0) return false;
  // Tags behind: APEv2, then ID3v1.
  if (ReadsAsBytes(data, size, pos, "APETAGEX") && size - pos >= 32) {
    const uint8_t* tag = data + pos;
    size_t tagSize = size_t{tag[12]} | (size_t{tag[13]} << 8) | (size_t{tag[14]} << 16) |
                     (size_t{tag[15]} << 24);
    if (tagSize > size - pos - 32) return false;
    pos += 32 + tagSize;
  }
  if (size - pos == 128 && ReadsAsBytes(data, size, pos, "TAG")) pos = size;
  if (pos != size) return false;
  if (layout) {
    layout->rate = first.rate;
    layout->channels = first.channels;
    layout->frameCount = frames;
    layout->samples = samples;
  }
  return true;
}

std::unique_ptr<SoundReader> OpenSoundReader(std::shared_ptr<const SoundData> data) {
  if (!data) return nullptr;
  auto reader = std::make_unique<SoundReader>();
  reader->data = data;
  if (!data->pcm.empty() || data->format == SoundFormat::Pcm) return reader;
  reader->cursor = data->file ? MemoryCursor{nullptr, data->file->size, 0, data->file->fd}
                              : MemoryCursor{data->bytes.data(), data->bytes.size(), 0, -1};
  if (data->file && !data->file->growingPath.empty()) reader->cursor.growing = data->file->growingPath.c_str();
  bool ok = data->format == SoundFormat::Vorbis ? OpenVorbis(*reader) : OpenMp3(*reader);
  if (!ok) return nullptr;
  return reader;
}

int ReadSoundFrames(SoundReader& reader, float* out, int maxFrames) {
  if (maxFrames <= 0) return 0;
  const SoundData& data = *reader.data;
  if (!data.pcm.empty() || data.format == SoundFormat::Pcm) {
    int64_t n = std::min<int64_t>(maxFrames, data.frames - reader.pcmPos);
    if (n <= 0) return 0;
    std::memcpy(out, data.pcm.data() + reader.pcmPos * data.channels,
                sizeof(float) * static_cast<size_t>(n * data.channels));
    reader.pcmPos += n;
    return static_cast<int>(n);
  }
  if (reader.vorbis) return ReadVorbis(reader, out, maxFrames);
  if (reader.mp3) return ReadMp3(reader, out, maxFrames);
  return -1;
}

bool RewindSound(SoundReader& reader) {
  reader.pcmPos = 0;
  if (reader.vorbis && reader.unseekable) {
    // A stream cannot seek: opened afresh, seekable once the file is whole.
    ov_clear(reader.vorbis);
    delete reader.vorbis;
    reader.vorbis = nullptr;
    reader.cursor.pos = 0;
    reader.cursor.starved = false;
    return OpenVorbis(reader);
  }
  if (reader.vorbis) return ov_pcm_seek(reader.vorbis, 0) == 0;
  if (reader.mp3) {
    // Opened afresh rather than seeked: a seek to the start can decode the
    // first frames differently (the bit reservoir), which a loop would hear.
    mpg123_close(reader.mp3);
    reader.cursor.pos = 0;
    return mpg123_open_handle(reader.mp3, &reader.cursor) == MPG123_OK;
  }
  return true;
}

namespace {

// The pages already checked, from the sound's bytes or file.
std::shared_ptr<const SoundData> DecodeVorbis(std::shared_ptr<SoundData> data, int64_t wholeLimitFrames) {
  data->format = SoundFormat::Vorbis;
  auto reader = OpenSoundReader(data);
  if (!reader) return nullptr;
  // Chained streams must agree on rate and channels: a play is one stream.
  long links = ov_streams(reader->vorbis);
  vorbis_info* info = ov_info(reader->vorbis, 0);
  if (links < 1 || !info) return nullptr;
  for (long i = 1; i < links; ++i) {
    vorbis_info* other = ov_info(reader->vorbis, static_cast<int>(i));
    if (!other || other->rate != info->rate || other->channels != info->channels) return nullptr;
  }
  if (info->rate <= 0 || info->rate > kMaxSoundRate) return nullptr;
  data->rate = static_cast<int>(info->rate);
  data->channels = info->channels;
  // A stream's length is known only at its end: until then, the longest a
  // sound may be, which streams it as it plays.
  ogg_int64_t total = reader->unseekable ? static_cast<ogg_int64_t>(kMaxSoundSeconds) * data->rate
                                         : ov_pcm_total(reader->vorbis, -1);
  return Finish(data, std::move(reader), total, wholeLimitFrames);
}

}  // namespace

std::shared_ptr<const SoundData> DecodeVorbisBytes(std::vector<uint8_t> bytes, int64_t wholeLimitFrames) {
  if (bytes.empty() || bytes.size() > kMaxSoundFileBytes) return nullptr;
  if (!CheckOggPages(bytes.data(), bytes.size())) return nullptr;
  auto data = std::make_shared<SoundData>();
  data->bytes = std::move(bytes);
  return DecodeVorbis(std::move(data), wholeLimitFrames);
}

std::shared_ptr<const SoundData> DecodeMp3Bytes(std::vector<uint8_t> bytes, int64_t wholeLimitFrames) {
  if (bytes.empty() || bytes.size() > kMaxSoundFileBytes) return nullptr;
  Mp3Layout layout;
  if (!CheckMp3Frames(bytes.data(), bytes.size(), &layout)) return nullptr;
  auto data = std::make_shared<SoundData>();
  data->format = SoundFormat::Mp3;
  data->bytes = std::move(bytes);
  data->rate = layout.rate;
  data->channels = layout.channels;
  auto reader = OpenSoundReader(data);
  if (!reader) return nullptr;
  long rate = 0;
  int channels = 0, encoding = 0;
  if (mpg123_getformat(reader->mp3, &rate, &channels, &encoding) != MPG123_OK || rate != layout.rate ||
      channels != layout.channels || encoding != MPG123_ENC_FLOAT_32) {
    return nullptr;
  }
  // The exact length, encoder delay and padding removed, from a scan of the frames.
  int64_t total = layout.samples;
  if (mpg123_scan(reader->mp3) == MPG123_OK) {
    off_t length = mpg123_length(reader->mp3);
    if (length > 0 && length <= total) total = length;
  }
  if (!RewindSound(*reader)) return nullptr;
  return Finish(data, std::move(reader), total, wholeLimitFrames);
}

std::shared_ptr<const SoundData> DecodeSoundBytes(std::vector<uint8_t> bytes, int64_t wholeLimitFrames) {
  if (bytes.empty() || bytes.size() > kMaxSoundFileBytes) return nullptr;
  if (ReadsAsBytes(bytes.data(), bytes.size(), 0, "OggS")) {
    return DecodeVorbisBytes(std::move(bytes), wholeLimitFrames);
  }
  return DecodeMp3Bytes(std::move(bytes), wholeLimitFrames);
}

std::shared_ptr<const SoundData> DecodeSoundFile(const char* path, int64_t wholeLimitFrames) {
  if (!path || !*path) return nullptr;
  // Not blocking on a pipe or device given for a file; only a regular file is read.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  auto file = std::make_shared<StreamFile>(fd, 0);   // closed again on every refusal
  const bool growing = growingQuery && growingQuery(path);
  struct stat info{};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
      static_cast<uint64_t>(info.st_size) > kMaxSoundFileBytes) {
    return nullptr;
  }
  file->size = static_cast<size_t>(info.st_size);
  // Ogg is checked and opened straight from the file, a piece at a time, so
  // loading music never holds the whole of it.
  MemoryCursor cursor{nullptr, file->size, 0, fd};
  uint8_t magic[4] = {};
  if (CursorRead(cursor, magic, 4) == 4 && std::memcmp(magic, "OggS", 4) == 0) {
    cursor.pos = 0;
    // Asked before the check: a file whole by then is read as one.
    if (growing) file->growingPath = path;
    if (!CheckOggPagesAt(cursor, growing)) return nullptr;
    auto data = std::make_shared<SoundData>();
    data->file = std::move(file);
    return DecodeVorbis(std::move(data), wholeLimitFrames);
  }
  std::vector<uint8_t> bytes(file->size);
  cursor.pos = 0;
  if (CursorRead(cursor, bytes.data(), bytes.size()) != bytes.size()) return nullptr;   // shrank meanwhile
  std::shared_ptr<const SoundData> decoded = DecodeMp3Bytes(std::move(bytes), wholeLimitFrames);
  if (!decoded || decoded->bytes.empty()) return decoded;
  // Long: the same sound, read from the file as it plays.
  auto streamed = std::make_shared<SoundData>();
  streamed->format = decoded->format;
  streamed->rate = decoded->rate;
  streamed->channels = decoded->channels;
  streamed->frames = decoded->frames;
  streamed->file = std::move(file);
  return streamed;
}

std::shared_ptr<const SoundData> MakePcmSound(std::vector<float> samples, int rate, int channels) {
  if (rate <= 0 || channels <= 0 || samples.size() % static_cast<size_t>(channels) != 0) return nullptr;
  auto data = std::make_shared<SoundData>();
  data->format = SoundFormat::Pcm;
  data->rate = rate;
  data->channels = channels;
  data->frames = static_cast<int64_t>(samples.size() / static_cast<size_t>(channels));
  data->pcm = std::move(samples);
  return data;
}

}  // namespace kit
