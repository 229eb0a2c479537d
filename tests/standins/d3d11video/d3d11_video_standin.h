#pragma once

// A graphics adapter whose video decoder decodes HEVC 4:4:4 through Direct3D 11 video, for a decoder handed its
// objects: it keeps the buffers of every picture it is given and "decodes" a picture that can be told from
// others, into AYUV or Y410 surfaces that it reads back like the real thing. It refuses what a driver would: a
// buffer not released, a frame begun twice, a format it does not decode. One thread at a time.

#include <windows.h>

#include <d3d11.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { STANDIN_MAX_FRAMES = 64, STANDIN_MAX_BUFFERS = 8, STANDIN_SLICE_BYTES = 640 };

typedef struct StandinBufferDesc {
  int type;
  UINT data_size;
  UINT count;
} StandinBufferDesc;

// What one submitted picture carried.
typedef struct StandinFrame {
  UINT surface;  // the output view's array slice
  unsigned char picture_parameters[253];
  int has_matrix;
  unsigned char slice_control[STANDIN_SLICE_BYTES];
  UINT bitstream_bytes;
  unsigned char bitstream_head[8];
  UINT buffers;
  StandinBufferDesc descriptions[STANDIN_MAX_BUFFERS];
} StandinFrame;

typedef struct StandinVideo {
  // What the test asks of it.
  int decodes_ten_bit;
  int pending_begins;    // DecoderBeginFrame answers E_PENDING this many times first; -1 for ever
  UINT buffer_size;      // what GetDecoderBuffer offers of each type
  int long_slices_only;  // its one configuration wants long slice control
  UINT row_padding;      // bytes after each mapped row

  // What it saw.
  D3D11_VIDEO_DECODER_DESC decoder_desc;
  int decoders_made;
  UINT surface_count;
  int begins, ends, submissions, maps, unmaps;
  int frames;  // pictures decoded, up to STANDIN_MAX_FRAMES kept
  StandinFrame frame[STANDIN_MAX_FRAMES];
  LONG live_objects;  // COM objects not yet released, the device and contexts included
} StandinVideo;

// A device, its immediate context and its video device, each owning one reference the caller releases.
HRESULT standin_video_create(StandinVideo* standin, ID3D11Device** device, ID3D11VideoDevice** video_device);

// The picture the stand-in decodes for the picture order count poc: per pixel, Y = poc + x + y, Cb = x, Cr = y,
// each cut to the sample's bits.
unsigned standin_luma(int poc, unsigned x, unsigned y, int ten_bit);

#ifdef __cplusplus
}
#endif
