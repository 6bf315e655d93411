#include "formats/JPEGEntropyThread.h"

#ifdef VELVANE_ENTROPY_THREAD

// clang-format off
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>
#include <jerror.h>
#include <jpegint.h>  // the decompression's entropy decoder, inverse DCT and MCU layout
// clang-format on

#include "platform/core/Graphics.h"
#include "platform/core/HandOff.h"

namespace {

// The frame types the thread was checked on: sequential Huffman-coded
// (baseline and extended). Whatever else a file is (lossless, progressive,
// arithmetic, hierarchical) or anything unexpected before its frame header
// keeps the consumer's own decoder.
bool SequentialHuffman(const uint8_t* data, std::size_t size) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  std::size_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return false;
    const uint8_t marker = data[at + 1];
    if (marker == 0xFF) {
      ++at;  // fill byte
      continue;
    }
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
      return marker == 0xC0 || marker == 0xC1;
    if (marker == 0xDA || marker == 0xD9 || marker == 0xD8) return false;
    at += 2 + ((std::size_t{data[at + 2]} << 8) | data[at + 3]);
  }
  return false;
}

struct TNote {
  int Code;
  decltype(jpeg_error_mgr::msg_parm) Parm;
};

// The reader's errors end its thread through Escape; its warnings go to the
// ring with the MCU row they came in (TEntropyThread::ReaderMessage).
struct TReaderError {
  jpeg_error_mgr Public;
  std::jmp_buf Escape;
};

[[noreturn]] void ReaderExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TReaderError*>(info->err)->Escape, 1);
}
void NoMessage(j_common_ptr, int) {}
void NoOutput(j_common_ptr) {}

}  // namespace

// A second decompression of the same data hands out raw samples with its
// inverse DCT switched off, so that all it does is turn the data into each
// MCU's blocks of coefficients, which it leaves in a ring of whole MCU rows
// (THandOff). The consumer's own entropy decoder is replaced by one that
// takes the blocks from there, which leaves the inverse DCT, upsampling and
// colour conversion on the consumer's thread. Both decompressions make the
// same blocks from the same data in the same order, so the consumer's rows
// are the ones it makes alone. The consumer's coefficient controller zeroes
// each MCU's blocks before it asks for the next, as an entropy decoder
// expects them, which leaves a slot zero for the reader when it comes round.
class TEntropyThread {
 public:
  static TEntropyAhead Start(const uint8_t* data, std::size_t size,
                             jpeg_decompress_struct& consumer, int notesPerRow, int32_t maxRows);
  ~TEntropyThread();
  TEntropyThread(const TEntropyThread&) = delete;
  TEntropyThread& operator=(const TEntropyThread&) = delete;

 private:
  // A ring of about 2 MiB (2 to 16 MCU rows): the threads wake each other a
  // half ring at a time, and each wake costs tens of microseconds on a
  // virtual machine.
  static constexpr std::size_t kRingBytes = 2 << 20;
  using TDecodeMCU = boolean (*)(j_decompress_ptr, JBLOCKROW*);

  explicit TEntropyThread(jpeg_decompress_struct& consumer) : FConsumer(consumer) {}
  bool Open(const uint8_t* data, std::size_t size, int notesPerRow, int32_t maxRows);
  bool SameBlocks() const;
  bool Launch();
  void Read();
  boolean ReadMCU();
  boolean TakeMCU(JBLOCKROW* blocks);

  // A thread's place in the ring: its next MCU row, the column in it and
  // the slot (kept as they go: a division per MCU would cost more than the
  // rest of the hand-over).
  struct TCursor {
    int32_t Row = 0, Column = 0;
    JBLOCKROW Slot = nullptr;
  };
  void Advance(TCursor& cursor) const {
    if (++cursor.Column == FRowMCUs) {
      cursor.Column = 0;
      ++cursor.Row;
    }
    cursor.Slot += FBlocks;
    if (cursor.Slot == FRingEnd) cursor.Slot = FRing;
  }
  int32_t MCU(const TCursor& cursor) const { return cursor.Row * FRowMCUs + cursor.Column; }

  static TEntropyThread& Of(j_common_ptr info) {
    return *static_cast<TEntropyThread*>(info->client_data);
  }
  static boolean ReaderDecodeMCU(j_decompress_ptr info, JBLOCKROW*) {
    return Of(reinterpret_cast<j_common_ptr>(info)).ReadMCU();
  }
  static boolean ConsumerDecodeMCU(j_decompress_ptr info, JBLOCKROW* blocks) {
    return Of(reinterpret_cast<j_common_ptr>(info)).TakeMCU(blocks);
  }
  static void NoInverseDCT(j_decompress_ptr, jpeg_component_info*, JCOEFPTR, JSAMPARRAY,
                           JDIMENSION) {}
  static void ReaderMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    TEntropyThread& self = Of(info);
    // After the last row nothing is read; were something told, no row would take it.
    if (self.FRead.Row >= self.FHandOff->Total()) return;
    TNote note{info->err->msg_code, {}};
    std::memcpy(&note.Parm, &info->err->msg_parm, sizeof note.Parm);
    self.FHandOff->AddNote(self.FRead.Row, note);
  }

  jpeg_decompress_struct& FConsumer;
  TDecodeMCU FConsumerDecodeMCU = nullptr;  // the consumer's own, put back at the end
  JBLOCKROW* FConsumerBlocks = nullptr;     // the consumer's MCU, pointed into the ring
  std::array<JBLOCKROW, D_MAX_BLOCKS_IN_MCU> FConsumerOwn{};

  jpeg_decompress_struct FReader{};
  TReaderError FReaderError{};
  bool FReaderMade = false;
  TDecodeMCU FReaderDecodeMCU = nullptr;
  std::vector<JSAMPROW> FRawRows;  // every one at FRawRow: the inverse DCT writes nothing
  std::array<JSAMPARRAY, MAX_COMPONENTS> FRawPlanes{};
  JDIMENSION FRawLines = 0;
  std::vector<JSAMPLE> FRawRow = std::vector<JSAMPLE>(1);

  // The ring: MCU row r in slot r % rows, each MCU's FBlocks blocks all zero
  // before the reader decodes into them.
  int FBlocks = 0;
  int32_t FRowMCUs = 0;
  TPixelMemory FRingMemory;
  JBLOCKROW FRing = nullptr, FRingEnd = nullptr;
  std::array<JBLOCKROW, D_MAX_BLOCKS_IN_MCU> FReaderBlocks{};
  std::optional<THandOff<TNote>> FHandOff;

  TCursor FRead;  // the reader's
  bool FStopping = false;
  int32_t FFailedMCU = 0;  // with the code and its parameters, set before the ring is told
  TNote FFailure{};
  TCursor FTaken;  // the consumer's
  bool FRowMade = true;
  std::thread FThread;
};

void TEntropyThreadEnd::operator()(TEntropyThread* thread) const { delete thread; }

namespace {

[[gnu::noinline]] bool TryStartRaw(jpeg_decompress_struct& reader, TReaderError& error,
                                   const uint8_t* data, std::size_t size) {
  if (setjmp(error.Escape)) return false;
  jpeg_create_decompress(&reader);
  jpeg_mem_src(&reader, data, static_cast<unsigned long>(size));
  jpeg_read_header(&reader, TRUE);
  reader.raw_data_out = TRUE;
  reader.out_color_space = reader.jpeg_color_space;
  reader.do_fancy_upsampling = FALSE;
  reader.buffered_image = FALSE;
  jpeg_start_decompress(&reader);
  return true;
}

}  // namespace

TEntropyAhead TEntropyThread::Start(const uint8_t* data, std::size_t size,
                                    jpeg_decompress_struct& consumer, int notesPerRow,
                                    int32_t maxRows) {
  if (!SequentialHuffman(data, size) || consumer.data_precision != 8 || consumer.progressive_mode ||
      consumer.arith_code || consumer.inputctl->has_multiple_scans ||
      consumer.output_scanline != 0 || consumer.blocks_in_MCU > D_MAX_BLOCKS_IN_MCU)
    return nullptr;
  TEntropyAhead ahead(new TEntropyThread(consumer));
  if (!ahead->Open(data, size, notesPerRow, maxRows) || !ahead->Launch()) return nullptr;
  return ahead;
}

// The reader's decompression, started as far as its first MCU.
bool TEntropyThread::Open(const uint8_t* data, std::size_t size, int notesPerRow, int32_t maxRows) {
  jpeg_decompress_struct& reader = FReader;
  reader.err = jpeg_std_error(&FReaderError.Public);
  FReaderError.Public.error_exit = ReaderExit;
  FReaderError.Public.emit_message = NoMessage;  // the consumer has told the header's
  FReaderError.Public.output_message = NoOutput;
  FReaderMade = true;
  if (!TryStartRaw(reader, FReaderError, data, size) || !SameBlocks()) return false;
  FBlocks = reader.blocks_in_MCU;
  FRowMCUs = static_cast<int32_t>(reader.MCUs_per_row);
  const uint64_t total = uint64_t{reader.MCUs_per_row} * reader.MCU_rows_in_scan;
  if (total == 0 || total >= INT32_MAX) return false;
  const std::size_t rowBytes = static_cast<std::size_t>(FRowMCUs) * FBlocks * sizeof(JBLOCK);
  const auto most = static_cast<std::size_t>(std::clamp(maxRows, 2, 16));
  const auto rows = static_cast<int32_t>(std::clamp<std::size_t>(kRingBytes / rowBytes, 2, most));
  FHandOff.emplace(static_cast<int32_t>(reader.MCU_rows_in_scan), rows, 1,
                   static_cast<std::size_t>(notesPerRow));
  // Blocks on 64-byte lines, as libjpeg's own are aligned for its SIMD code.
  FRingMemory = TPixelMemory(static_cast<std::size_t>(rows) * rowBytes + 64);
  const auto address = reinterpret_cast<uintptr_t>(FRingMemory.data());
  FRing = reinterpret_cast<JBLOCKROW>((address + 63) / 64 * 64);
  FRingEnd = FRing + static_cast<std::size_t>(rows) * FRowMCUs * FBlocks;
  FRead.Slot = FTaken.Slot = FRing;

  // Raw rows go nowhere: every row of every plane is the one unused row.
  FRawLines = static_cast<JDIMENSION>(reader.max_v_samp_factor * DCTSIZE);
  FRawRows.assign(static_cast<std::size_t>(FRawLines), FRawRow.data());
  for (int c = 0; c < reader.num_components; ++c) {
    FRawPlanes[static_cast<std::size_t>(c)] = FRawRows.data();
    reader.idct->inverse_DCT[c] = NoInverseDCT;
  }
  reader.client_data = this;
  FReaderDecodeMCU = reader.entropy->decode_mcu;
  reader.entropy->decode_mcu = ReaderDecodeMCU;
  FReaderError.Public.emit_message = ReaderMessage;
  return true;
}

// Whether the reader's raw decompression lays out each MCU's blocks exactly
// as the consumer's: one scan of the same components, the same sampling and
// the same blocks in each MCU.
bool TEntropyThread::SameBlocks() const {
  const jpeg_decompress_struct& reader = FReader;
  if (!reader.raw_data_out || reader.inputctl->has_multiple_scans || reader.data_precision != 8 ||
      reader.blocks_in_MCU != FConsumer.blocks_in_MCU ||
      reader.MCUs_per_row != FConsumer.MCUs_per_row ||
      reader.MCU_rows_in_scan != FConsumer.MCU_rows_in_scan ||
      reader.comps_in_scan != FConsumer.comps_in_scan ||
      reader.num_components != FConsumer.num_components ||
      reader.max_v_samp_factor != FConsumer.max_v_samp_factor)
    return false;
  for (int b = 0; b < reader.blocks_in_MCU; ++b)
    if (reader.MCU_membership[b] != FConsumer.MCU_membership[b]) return false;
  for (int c = 0; c < reader.comps_in_scan; ++c) {
    const jpeg_component_info& r = *reader.cur_comp_info[c];
    const jpeg_component_info& o = *FConsumer.cur_comp_info[c];
    if (r.component_index != o.component_index || r.h_samp_factor != o.h_samp_factor ||
        r.v_samp_factor != o.v_samp_factor || r.width_in_blocks != o.width_in_blocks ||
        r.height_in_blocks != o.height_in_blocks || r.MCU_width != o.MCU_width ||
        r.MCU_height != o.MCU_height || r.MCU_blocks != o.MCU_blocks)
      return false;
  }
  return true;
}

// The reader's thread, and the consumer's entropy decoder switched to the
// ring. false, the consumer untouched, when no thread could be started.
bool TEntropyThread::Launch() {
  FThread = StartWithoutSignals([this] { Read(); });
  if (!FThread.joinable()) return false;
  FConsumer.client_data = this;
  FConsumerDecodeMCU = FConsumer.entropy->decode_mcu;
  FConsumer.entropy->decode_mcu = ConsumerDecodeMCU;
  return true;
}

TEntropyThread::~TEntropyThread() {
  if (FThread.joinable()) {
    FHandOff->Stop();
    FThread.join();
    FConsumer.entropy->decode_mcu = FConsumerDecodeMCU;
    FConsumer.client_data = nullptr;
    if (FConsumerBlocks != nullptr) std::copy_n(FConsumerOwn.begin(), FBlocks, FConsumerBlocks);
  }
  if (FReaderMade) jpeg_destroy_decompress(&FReader);
}

// The reader's thread: raw rows until the last, each MCU's blocks going to
// the ring on the way (ReadMCU).
[[gnu::noinline]] void TEntropyThread::Read() {
  if (setjmp(FReaderError.Escape)) {
    if (FStopping) return;
    FFailedMCU = MCU(FRead);
    FFailure.Code = FReaderError.Public.msg_code;
    std::memcpy(&FFailure.Parm, &FReaderError.Public.msg_parm, sizeof FFailure.Parm);
    FHandOff->Fail(FRead.Row);
    return;
  }
  jpeg_decompress_struct& reader = FReader;
  while (reader.output_scanline < reader.output_height)
    // The memory source never suspends; no rows would loop forever.
    if (jpeg_read_raw_data(&reader, FRawPlanes.data(), FRawLines) == 0)
      ERREXIT(&reader, JERR_CANT_SUSPEND);
}

// Decodes the next MCU into its slot, once the consumer has left the slot's
// MCU row.
boolean TEntropyThread::ReadMCU() {
  if (FRead.Column == 0 && !FHandOff->WaitForRoom(FRead.Row)) {
    FStopping = true;
    std::longjmp(FReaderError.Escape, 1);
  }
  for (int b = 0; b < FBlocks; ++b) FReaderBlocks[static_cast<std::size_t>(b)] = FRead.Slot + b;
  if (!FReaderDecodeMCU(&FReader, FReaderBlocks.data())) return FALSE;
  Advance(FRead);
  if (FRead.Column == 0) FHandOff->Made(FRead.Row);
  return TRUE;
}

// The consumer's next MCU: its blocks pointed at the slot the reader left
// them in. At the start of an MCU row the row's notes reach the consumer as
// its own decoder's would; the reader's error, at the MCU it failed on.
boolean TEntropyThread::TakeMCU(JBLOCKROW* blocks) {
  if (FConsumerBlocks == nullptr) {
    FConsumerBlocks = blocks;
    std::copy_n(blocks, FBlocks, FConsumerOwn.begin());
  }
  jpeg_error_mgr& error = *FConsumer.err;
  const auto common = reinterpret_cast<j_common_ptr>(&FConsumer);
  if (FTaken.Column == 0)
    FRowMade = FHandOff->Take(
        FTaken.Row,
        [&](const TNote& note) {
          error.msg_code = note.Code;
          std::memcpy(&error.msg_parm, &note.Parm, sizeof note.Parm);
          error.emit_message(common, -1);
        },
        [&](int dropped) { error.num_warnings += dropped; });
  if (!FRowMade && MCU(FTaken) >= FFailedMCU) {
    error.msg_code = FFailure.Code;
    std::memcpy(&error.msg_parm, &FFailure.Parm, sizeof FFailure.Parm);
    error.error_exit(common);
  }
  for (int b = 0; b < FBlocks; ++b) blocks[b] = FTaken.Slot + b;
  Advance(FTaken);
  return TRUE;
}

namespace {

// The known-answer picture: 24 x 96 pixels of colour ramps, 4:2:0, a restart
// marker every 3 MCUs (across MCU rows), Huffman tables optimised; made by
// cjpeg -quality 75 -sample 2x2 -restart 3B -optimize from a picture
// computed by a script of ours. Decoded through a ring of 2 MCU rows it
// wraps the ring three times.
const uint8_t kCheckPicture[] = {
    0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x08, 0x06, 0x06, 0x07, 0x06, 0x05, 0x08,
    0x07, 0x07, 0x07, 0x09, 0x09, 0x08, 0x0A, 0x0C, 0x14, 0x0D, 0x0C, 0x0B, 0x0B, 0x0C, 0x19, 0x12,
    0x13, 0x0F, 0x14, 0x1D, 0x1A, 0x1F, 0x1E, 0x1D, 0x1A, 0x1C, 0x1C, 0x20, 0x24, 0x2E, 0x27, 0x20,
    0x22, 0x2C, 0x23, 0x1C, 0x1C, 0x28, 0x37, 0x29, 0x2C, 0x30, 0x31, 0x34, 0x34, 0x34, 0x1F, 0x27,
    0x39, 0x3D, 0x38, 0x32, 0x3C, 0x2E, 0x33, 0x34, 0x32, 0xFF, 0xDB, 0x00, 0x43, 0x01, 0x09, 0x09,
    0x09, 0x0C, 0x0B, 0x0C, 0x18, 0x0D, 0x0D, 0x18, 0x32, 0x21, 0x1C, 0x21, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32,
    0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32, 0xFF, 0xC0,
    0x00, 0x11, 0x08, 0x00, 0x60, 0x00, 0x18, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xFF, 0xC4, 0x00, 0x1B, 0x00, 0x00, 0x03, 0x01, 0x00, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x06, 0x07, 0x01, 0x02, 0x03, 0x04, 0xFF, 0xC4,
    0x00, 0x27, 0x10, 0x00, 0x01, 0x04, 0x01, 0x04, 0x00, 0x07, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x03, 0x04, 0x05, 0x06, 0x11, 0x21, 0x31, 0x07, 0x12, 0x13,
    0x22, 0x51, 0x61, 0x71, 0x14, 0x32, 0x41, 0xFF, 0xC4, 0x00, 0x19, 0x01, 0x00, 0x02, 0x03, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x05, 0x01, 0x03,
    0x06, 0x00, 0xFF, 0xC4, 0x00, 0x2D, 0x11, 0x00, 0x01, 0x03, 0x02, 0x03, 0x05, 0x08, 0x03, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x00, 0x31, 0x05, 0x11, 0x41,
    0x06, 0x12, 0x21, 0x51, 0x71, 0x13, 0x14, 0x32, 0x81, 0x91, 0xA1, 0xD1, 0xE1, 0x25, 0x52, 0x61,
    0xF0, 0xFF, 0xDD, 0x00, 0x04, 0x00, 0x03, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x11,
    0x03, 0x11, 0x00, 0x3F, 0x00, 0x75, 0xAB, 0x6A, 0x89, 0xF0, 0x90, 0xEC, 0x3B, 0x01, 0x42, 0xD9,
    0x61, 0xA5, 0x45, 0x83, 0xAE, 0x56, 0x8F, 0x7C, 0x8B, 0x58, 0xDA, 0xEC, 0xEF, 0x80, 0xA2, 0x35,
    0xDC, 0x06, 0x8E, 0x2E, 0x3F, 0x2F, 0x0E, 0x77, 0x01, 0x4E, 0xCD, 0x21, 0x11, 0x59, 0xCD, 0xDB,
    0x0C, 0xCD, 0x4C, 0x37, 0x88, 0x7E, 0x53, 0x27, 0x44, 0x01, 0x55, 0x58, 0x0B, 0xC2, 0xD6, 0x9D,
    0x2D, 0x07, 0xDA, 0xD6, 0xEC, 0x3E, 0xFE, 0xD0, 0xA7, 0x74, 0xAD, 0xBF, 0x4B, 0x04, 0xD6, 0x13,
    0xD8, 0x42, 0x48, 0xE4, 0x37, 0x64, 0x3E, 0xE3, 0xEB, 0xBA, 0x8E, 0x7F, 0xEE, 0x94, 0x8B, 0x1E,
    0x41, 0x8C, 0xEB, 0x6D, 0xA6, 0xDB, 0xA2, 0x9F, 0xD1, 0xB4, 0x26, 0x75, 0x68, 0x89, 0xF8, 0x4B,
    0xBC, 0x46, 0xAD, 0xFD, 0x15, 0x62, 0x70, 0xFF, 0x00, 0x23, 0xFC, 0xA5, 0x50, 0x64, 0x3D, 0x1C,
    0xA4, 0x10, 0x79, 0xBD, 0xCE, 0x20, 0x6D, 0xF4, 0xAB, 0xB5, 0x44, 0x02, 0xCD, 0x18, 0x06, 0xDB,
    0xF0, 0x13, 0x3C, 0x55, 0x45, 0xA9, 0x6C, 0xC4, 0x6E, 0xC3, 0x8A, 0xBA, 0xE8, 0x3C, 0xAF, 0xE9,
    0xCA, 0x9A, 0x4D, 0x06, 0x34, 0xA9, 0x4E, 0xF3, 0x20, 0x57, 0xFF, 0xD0, 0x43, 0x4A, 0x53, 0x52,
    0x84, 0x4C, 0xE9, 0x0B, 0x9C, 0xFC, 0x46, 0x94, 0x31, 0x6F, 0xED, 0x08, 0x5A, 0xA8, 0x50, 0x1A,
    0x53, 0x21, 0x6B, 0x20, 0x67, 0xCE, 0xA9, 0xDA, 0x16, 0x43, 0xD2, 0x50, 0x47, 0xEA, 0x29, 0x64,
    0x93, 0x38, 0x6A, 0xF6, 0x13, 0xB8, 0x1E, 0x6D, 0x80, 0xF8, 0x0B, 0x54, 0x7C, 0x82, 0xD8, 0xAF,
    0x1F, 0x7C, 0x05, 0x99, 0x65, 0x6A, 0x98, 0xB5, 0x5E, 0xE0, 0x74, 0xE5, 0x6D, 0x88, 0xBA, 0x1D,
    0x91, 0x85, 0x8E, 0x3C, 0x37, 0xB5, 0x99, 0x66, 0x21, 0x7F, 0x76, 0x4A, 0xEF, 0x91, 0x24, 0xD5,
    0xD8, 0xE2, 0x43, 0xD0, 0x9D, 0x75, 0x3A, 0xAC, 0x0A, 0x4D, 0xE2, 0x5D, 0x73, 0x04, 0x30, 0x44,
    0xC1, 0xCB, 0xB9, 0x3F, 0x88, 0x4E, 0x3C, 0x40, 0xAB, 0xFD, 0x46, 0x27, 0xED, 0xC9, 0xE5, 0x08,
    0x66, 0x25, 0x99, 0xE8, 0xED, 0x4D, 0xAC, 0x3A, 0x7D, 0xDE, 0xB9, 0x6F, 0x85, 0x38, 0x41, 0xD3,
    0x21, 0xED, 0x5F, 0xFF, 0xD1, 0xF2, 0xCD, 0xE3, 0xFC, 0xD9, 0xF7, 0xBC, 0x0E, 0x8A, 0x51, 0x52,
    0xF1, 0x66, 0xA6, 0x8A, 0xB8, 0x3D, 0x10, 0x5C, 0xAF, 0x2D, 0x56, 0x64, 0xB6, 0x67, 0x9D, 0xC3,
    0x80, 0x3F, 0xE2, 0xCB, 0x23, 0x2F, 0x66, 0xB1, 0x2F, 0x77, 0x7E, 0x7D, 0xD1, 0x2E, 0xBA, 0x04,
    0x2E, 0xE6, 0x9F, 0x12, 0x93, 0xC7, 0xA7, 0xDD, 0xBD, 0x6A, 0x70, 0xC5, 0x77, 0xA8, 0x1B, 0x8A,
    0xD5, 0xCA, 0xD5, 0x73, 0x71, 0x0B, 0x9E, 0x83, 0x7B, 0xE0, 0x21, 0x74, 0xA3, 0x38, 0xB5, 0x76,
    0x16, 0x13, 0xBF, 0x48, 0x40, 0xC3, 0x8A, 0xA6, 0x19, 0x4A, 0x29, 0x33, 0x8A, 0x52, 0x65, 0xBE,
    0x39, 0x2A, 0xBD, 0x71, 0xB2, 0x0B, 0xA6, 0x56, 0x0E, 0x7C, 0xA3, 0x73, 0xFA, 0xB3, 0xAB, 0xD4,
    0x8C, 0x7A, 0x9A, 0x47, 0x81, 0xD3, 0x95, 0x87, 0x87, 0xF6, 0xBF, 0xA2, 0x29, 0xDC, 0xE3, 0xB9,
    0x3B, 0x92, 0xBE, 0x7B, 0xF8, 0xFF, 0x00, 0x53, 0x27, 0x3C, 0xA0, 0x7C, 0xAA, 0xF0, 0xD2, 0xB7,
    0xF1, 0x27, 0x5D, 0x58, 0xE0, 0x6D, 0xFC, 0x1A, 0x0F, 0x4F, 0x7A, 0x3F, 0x0B, 0x57, 0x76, 0x72,
    0x3B, 0x27, 0x55, 0x93, 0x5F, 0xFF, 0xD2, 0xED, 0x80, 0xC8, 0x06, 0x66, 0x1B, 0xB9, 0xE4, 0x70,
    0x01, 0xF9, 0x42, 0x98, 0xC5, 0xDC, 0x2D, 0xD5, 0xE2, 0x20, 0x7D, 0xAC, 0x77, 0x3F, 0xA8, 0x40,
    0xED, 0x1B, 0xF2, 0x04, 0xBE, 0xCE, 0x2A, 0x8A, 0x52, 0x91, 0x97, 0x0D, 0x4E, 0xBF, 0x1E, 0x54,
    0x5B, 0x58, 0x68, 0x75, 0xD7, 0x5C, 0x22, 0xEA, 0x34, 0xEB, 0xC3, 0x9B, 0x5E, 0x9C, 0x32, 0xEE,
    0x55, 0x88, 0x88, 0x49, 0x5A, 0xCC, 0xC0, 0x6E, 0xE2, 0x08, 0x1F, 0xAB, 0x3C, 0xD2, 0xCF, 0x34,
    0xE0, 0x90, 0x9E, 0x39, 0x57, 0xFA, 0x76, 0xC3, 0x6F, 0xD4, 0x98, 0x8E, 0x5A, 0xD0, 0x40, 0xFB,
    0xFB, 0x4C, 0x31, 0x6F, 0xC7, 0x30, 0xB7, 0x91, 0xE2, 0x57, 0x01, 0xF3, 0xE5, 0x7E, 0xB9, 0x50,
    0x12, 0x99, 0xDC, 0x93, 0x0D, 0x62, 0xD9, 0x13, 0x59, 0x65, 0x48, 0x8C, 0x1A, 0xA6, 0x47, 0x7C,
    0x39, 0x09, 0xDD, 0x9A, 0x05, 0x99, 0x99, 0xE4, 0x03, 0xA2, 0x50, 0xAE, 0x8F, 0x04, 0x3A, 0xD2,
    0x4E, 0x5A, 0x0A, 0xD7, 0xE0, 0x2B, 0x4B, 0xD1, 0x3B, 0x43, 0xA9, 0x35, 0xFF, 0xD9,
};

// A decompression of the check picture, its rows and its warnings.
struct TCheckError {
  jpeg_error_mgr Public;
  std::jmp_buf Escape;
  std::array<int, 64> Notes;
  std::size_t NoteCount;
};

void CheckNote(j_common_ptr info, int level) {
  if (level >= 0) return;
  auto& error = *reinterpret_cast<TCheckError*>(info->err);
  ++error.Public.num_warnings;
  if (error.NoteCount < error.Notes.size()) error.Notes[error.NoteCount++] = error.Public.msg_code;
}

[[noreturn]] void CheckExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TCheckError*>(info->err)->Escape, 1);
}

[[gnu::noinline]] bool TryCheckStart(jpeg_decompress_struct& info, TCheckError& error,
                                     const std::vector<uint8_t>& data) {
  if (setjmp(error.Escape)) return false;
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  return true;
}

[[gnu::noinline]] bool TryCheckRow(jpeg_decompress_struct& info, TCheckError& error, uint8_t* row) {
  JSAMPROW rows[1] = {row};
  if (setjmp(error.Escape)) return false;
  if (jpeg_read_scanlines(&info, rows, 1) != 1) ERREXIT(&info, JERR_CANT_SUSPEND);
  return true;
}

// All a decompression of data meets: rows, warnings and error, in order.
std::vector<int> CheckDecode(const std::vector<uint8_t>& data, bool shared, bool& wasShared) {
  std::vector<int> met;
  jpeg_decompress_struct info{};
  TCheckError error{};
  info.err = jpeg_std_error(&error.Public);
  error.Public.error_exit = CheckExit;
  error.Public.emit_message = CheckNote;
  error.Public.output_message = NoOutput;
  if (TryCheckStart(info, error, data)) {
    TEntropyAhead ahead;
    if (shared) ahead = TEntropyThread::Start(data.data(), data.size(), info, 4, 2);
    wasShared = ahead != nullptr;
    std::vector<uint8_t> row(static_cast<std::size_t>(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
      const bool read = TryCheckRow(info, error, row.data());
      met.insert(met.end(), error.Notes.begin(),
                 error.Notes.begin() + static_cast<std::ptrdiff_t>(error.NoteCount));
      error.NoteCount = 0;
      if (!read) {
        met.push_back(-error.Public.msg_code);
        break;
      }
      met.insert(met.end(), row.begin(), row.end());
    }
  }
  jpeg_destroy_decompress(&info);
  return met;
}

// The check picture decoded with the thread and without, whole and with its
// data damaged (notes and an error), must meet the very same.
bool KnownAnswer() {
  std::vector<uint8_t> picture(std::begin(kCheckPicture), std::end(kCheckPicture));
  std::vector<uint8_t> damaged = picture;
  for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 24; ++i) damaged[i] ^= 0x5A;
  std::vector<uint8_t> cut(picture.begin(),
                           picture.begin() + static_cast<std::ptrdiff_t>(picture.size() * 3 / 4));
  for (const std::vector<uint8_t>* data : {&picture, &damaged, &cut}) {
    bool sharedAlone = false, sharedShared = false;
    const std::vector<int> alone = CheckDecode(*data, false, sharedAlone);
    const std::vector<int> shared = CheckDecode(*data, true, sharedShared);
    if (!sharedShared || alone.empty() || shared != alone) return false;
  }
  return true;
}

}  // namespace

bool EntropyThreadBuilt() { return true; }

bool EntropyThreadWorks() {
  static const bool works = KnownAnswer();
  return works;
}

TEntropyAhead StartEntropyThread(const uint8_t* data, std::size_t size,
                                 jpeg_decompress_struct& consumer, int notesPerRow) {
  if (!EntropyThreadWorks()) return nullptr;
  return TEntropyThread::Start(data, size, consumer, notesPerRow, INT32_MAX);
}

#else  // no thread: the consumer decodes alone

class TEntropyThread {};
void TEntropyThreadEnd::operator()(TEntropyThread* thread) const { delete thread; }

bool EntropyThreadBuilt() { return false; }
bool EntropyThreadWorks() { return false; }

TEntropyAhead StartEntropyThread(const uint8_t*, std::size_t, jpeg_decompress_struct&, int) {
  return nullptr;
}

#endif
