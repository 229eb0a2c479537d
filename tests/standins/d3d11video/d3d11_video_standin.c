// Written against the interfaces' C layouts, so that only the calls a video decoder makes need bodies: every other
// slot answers E_NOTIMPL.
#include "standins/d3d11video/d3d11_video_standin.h"

#include <stdlib.h>
#include <string.h>

typedef enum Kind {
  KIND_DEVICE,
  KIND_CONTEXT,
  KIND_VIDEO_DEVICE,
  KIND_VIDEO_CONTEXT,
  KIND_TEXTURE,
  KIND_DECODER,
  KIND_VIEW
} Kind;

#define BUFFER_TYPES 8

typedef struct Object {
  const void* vtbl;
  LONG refs;
  Kind kind;
  StandinVideo* standin;
  struct Object* owned;  // the device's context, the context's video context
  // A texture.
  D3D11_TEXTURE2D_DESC desc;
  UINT pitch;
  unsigned char* pixels;
  // A view.
  struct Object* texture;
  UINT slice;
  // The video context: a frame under way and the buffers handed out.
  struct Object* frame_view;
  int submitted;
  unsigned char* buffers[BUFFER_TYPES];
  int checked_out[BUFFER_TYPES];
} Object;

typedef void (*AnySlot)(void);
#define SLOT(vtbl, name, function) ((vtbl).name = (__typeof__((vtbl).name))(AnySlot)(function))

static const GUID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
static const GUID kIidVideoContext = {0x61f21c45, 0x3c0e, 0x4a74, {0x9c, 0xea, 0x67, 0x10, 0x0d, 0x9a, 0xd5, 0xe4}};
static const GUID kHevc444 = {0x4008018F, 0xF537, 0x4B36, {0x98, 0xCF, 0x61, 0xAF, 0x8A, 0x2C, 0x1A, 0x33}};
static const GUID kHevc444Ten = {0x0DABEFFA, 0x4458, 0x4602, {0xBC, 0x03, 0x07, 0x95, 0x65, 0x9D, 0x61, 0x7C}};
static const GUID kNoEncrypt = {0x1B81BED0, 0xA0C7, 0x11D3, {0xB9, 0x84, 0x00, 0xC0, 0x4F, 0x2E, 0x73, 0xC5}};

static HRESULT STDMETHODCALLTYPE not_implemented(void) { return E_NOTIMPL; }

static void fill_slots(void* vtbl, size_t bytes) {
  const AnySlot slot = (AnySlot)not_implemented;
  for (size_t at = 0; at + sizeof slot <= bytes; at += sizeof slot) memcpy((char*)vtbl + at, &slot, sizeof slot);
}

static Object* make_object(StandinVideo* standin, Kind kind, const void* vtbl) {
  Object* object = calloc(1, sizeof *object);
  object->vtbl = vtbl;
  object->refs = 1;
  object->kind = kind;
  object->standin = standin;
  ++standin->live_objects;
  return object;
}

static ULONG STDMETHODCALLTYPE object_add_ref(Object* self) { return (ULONG)++self->refs; }

static ULONG STDMETHODCALLTYPE object_release(Object* self) {
  const LONG left = --self->refs;
  if (left > 0) return (ULONG)left;
  if (self->owned) object_release(self->owned);
  if (self->texture) object_release(self->texture);
  for (int type = 0; type < BUFFER_TYPES; ++type) free(self->buffers[type]);
  free(self->pixels);
  --self->standin->live_objects;
  free(self);
  return 0;
}

static HRESULT STDMETHODCALLTYPE object_query(Object* self, REFIID id, void** out) {
  *out = NULL;
  if (IsEqualGUID(id, &kIidUnknown)) {
    *out = self;
  } else if (self->kind == KIND_CONTEXT && IsEqualGUID(id, &kIidVideoContext)) {
    *out = self->owned;
  }
  if (!*out) return E_NOINTERFACE;
  object_add_ref(*out);
  return S_OK;
}

#define UNKNOWN_SLOTS(vtbl)                   \
  do {                                        \
    SLOT(vtbl, QueryInterface, object_query); \
    SLOT(vtbl, AddRef, object_add_ref);       \
    SLOT(vtbl, Release, object_release);      \
  } while (0)

static ID3D11DeviceVtbl device_vtbl;
static ID3D11DeviceContextVtbl context_vtbl;
static ID3D11VideoDeviceVtbl video_device_vtbl;
static ID3D11VideoContextVtbl video_context_vtbl;
static ID3D11Texture2DVtbl texture_vtbl;
static ID3D11VideoDecoderVtbl decoder_vtbl;
static ID3D11VideoDecoderOutputViewVtbl view_vtbl;

static Object* as_object(void* com) { return (Object*)com; }

static size_t slice_bytes(const Object* texture) { return (size_t)texture->pitch * texture->desc.Height; }

// The device.

static void STDMETHODCALLTYPE device_immediate_context(ID3D11Device* self, ID3D11DeviceContext** context) {
  Object* owned = as_object(self)->owned;
  object_add_ref(owned);
  *context = (ID3D11DeviceContext*)owned;
}

static HRESULT STDMETHODCALLTYPE device_create_texture(ID3D11Device* self, const D3D11_TEXTURE2D_DESC* desc,
                                                       const D3D11_SUBRESOURCE_DATA* initial, ID3D11Texture2D** out) {
  *out = NULL;
  const int video_format = desc->Format == DXGI_FORMAT_AYUV || desc->Format == DXGI_FORMAT_Y410;
  if (initial || !video_format || desc->Width == 0 || desc->Height == 0 || desc->ArraySize == 0) return E_INVALIDARG;
  const int staging = desc->Usage == D3D11_USAGE_STAGING;
  if (staging ? desc->BindFlags != 0 || desc->CPUAccessFlags != D3D11_CPU_ACCESS_READ
              : desc->BindFlags != D3D11_BIND_DECODER || desc->CPUAccessFlags != 0) {
    return E_INVALIDARG;
  }
  Object* texture = make_object(as_object(self)->standin, KIND_TEXTURE, &texture_vtbl);
  texture->desc = *desc;
  texture->pitch = desc->Width * 4 + texture->standin->row_padding;
  texture->pixels = calloc(desc->ArraySize, slice_bytes(texture));
  *out = (ID3D11Texture2D*)texture;
  return S_OK;
}

// The immediate context.

static void STDMETHODCALLTYPE context_copy(ID3D11DeviceContext* self, ID3D11Resource* destination, UINT to, UINT x,
                                           UINT y, UINT z, ID3D11Resource* source, UINT from, const D3D11_BOX* box) {
  (void)self;
  Object* target = as_object(destination);
  const Object* origin = as_object(source);
  if (x || y || z || box || target->desc.Width != origin->desc.Width || target->desc.Height != origin->desc.Height ||
      to >= target->desc.ArraySize || from >= origin->desc.ArraySize) {
    return;  // the real call does nothing with a region it cannot copy
  }
  for (UINT row = 0; row < origin->desc.Height; ++row) {
    memcpy(target->pixels + to * slice_bytes(target) + (size_t)row * target->pitch,
           origin->pixels + from * slice_bytes(origin) + (size_t)row * origin->pitch, (size_t)origin->desc.Width * 4);
  }
}

static HRESULT STDMETHODCALLTYPE context_map(ID3D11DeviceContext* self, ID3D11Resource* resource, UINT sub,
                                             D3D11_MAP type, UINT flags, D3D11_MAPPED_SUBRESOURCE* mapped) {
  Object* texture = as_object(resource);
  if (texture->desc.Usage != D3D11_USAGE_STAGING || type != D3D11_MAP_READ || flags || sub >= texture->desc.ArraySize)
    return E_INVALIDARG;
  ++as_object(self)->standin->maps;
  mapped->pData = texture->pixels + sub * slice_bytes(texture);
  mapped->RowPitch = texture->pitch;
  mapped->DepthPitch = (UINT)slice_bytes(texture);
  return S_OK;
}

static void STDMETHODCALLTYPE context_unmap(ID3D11DeviceContext* self, ID3D11Resource* resource, UINT sub) {
  (void)resource;
  (void)sub;
  ++as_object(self)->standin->unmaps;
}

// The video device.

static int supports(const StandinVideo* standin, const GUID* profile, DXGI_FORMAT format) {
  return (IsEqualGUID(profile, &kHevc444) && format == DXGI_FORMAT_AYUV) ||
         (standin->decodes_ten_bit && IsEqualGUID(profile, &kHevc444Ten) && format == DXGI_FORMAT_Y410);
}

static HRESULT STDMETHODCALLTYPE video_check_format(ID3D11VideoDevice* self, const GUID* profile, DXGI_FORMAT format,
                                                    WINBOOL* supported) {
  *supported = supports(as_object(self)->standin, profile, format);
  return S_OK;
}

static int decodes(const StandinVideo* standin, const D3D11_VIDEO_DECODER_DESC* desc) {
  return supports(standin, &desc->Guid, desc->OutputFormat) && desc->SampleWidth > 0 && desc->SampleHeight > 0;
}

static UINT bitstream_raw(const StandinVideo* standin) { return standin->long_slices_only ? 2 : 1; }

static HRESULT STDMETHODCALLTYPE video_config_count(ID3D11VideoDevice* self, const D3D11_VIDEO_DECODER_DESC* desc,
                                                    UINT* count) {
  if (!decodes(as_object(self)->standin, desc)) return E_INVALIDARG;
  *count = 1;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE video_config(ID3D11VideoDevice* self, const D3D11_VIDEO_DECODER_DESC* desc, UINT index,
                                              D3D11_VIDEO_DECODER_CONFIG* config) {
  if (!decodes(as_object(self)->standin, desc) || index != 0) return E_INVALIDARG;
  memset(config, 0, sizeof *config);
  config->guidConfigBitstreamEncryption = kNoEncrypt;
  config->guidConfigMBcontrolEncryption = kNoEncrypt;
  config->guidConfigResidDiffEncryption = kNoEncrypt;
  config->ConfigBitstreamRaw = bitstream_raw(as_object(self)->standin);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE video_create_decoder(ID3D11VideoDevice* self, const D3D11_VIDEO_DECODER_DESC* desc,
                                                      const D3D11_VIDEO_DECODER_CONFIG* config,
                                                      ID3D11VideoDecoder** out) {
  StandinVideo* standin = as_object(self)->standin;
  *out = NULL;
  if (!decodes(standin, desc) || config->ConfigBitstreamRaw != bitstream_raw(standin)) return E_INVALIDARG;
  standin->decoder_desc = *desc;
  ++standin->decoders_made;
  *out = (ID3D11VideoDecoder*)make_object(standin, KIND_DECODER, &decoder_vtbl);
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE video_create_view(ID3D11VideoDevice* self, ID3D11Resource* resource,
                                                   const D3D11_VIDEO_DECODER_OUTPUT_VIEW_DESC* desc,
                                                   ID3D11VideoDecoderOutputView** out) {
  Object* texture = as_object(resource);
  *out = NULL;
  if (desc->ViewDimension != D3D11_VDOV_DIMENSION_TEXTURE2D || !(texture->desc.BindFlags & D3D11_BIND_DECODER) ||
      desc->Texture2D.ArraySlice >= texture->desc.ArraySize) {
    return E_INVALIDARG;
  }
  Object* view = make_object(as_object(self)->standin, KIND_VIEW, &view_vtbl);
  object_add_ref(texture);
  view->texture = texture;
  view->slice = desc->Texture2D.ArraySlice;
  view->standin->surface_count = texture->desc.ArraySize;
  *out = (ID3D11VideoDecoderOutputView*)view;
  return S_OK;
}

// The video context.

unsigned standin_luma(int poc, unsigned x, unsigned y, int ten_bit) {
  return ((unsigned)poc + x + y) & (ten_bit ? 0x3FFu : 0xFFu);
}

// The "decoded" picture: told apart by the picture order count that its parameters carry.
static void paint(Object* view, int poc) {
  Object* texture = view->texture;
  const int ten_bit = texture->desc.Format == DXGI_FORMAT_Y410;
  for (UINT y = 0; y < texture->desc.Height; ++y) {
    unsigned char* row = texture->pixels + view->slice * slice_bytes(texture) + (size_t)y * texture->pitch;
    for (UINT x = 0; x < texture->desc.Width; ++x) {
      const unsigned luma = standin_luma(poc, x, y, ten_bit);
      unsigned char* pixel = row + 4 * x;
      if (ten_bit) {
        const unsigned word = (x & 0x3FF) | luma << 10 | (y & 0x3FF) << 20 | 3u << 30;
        memcpy(pixel, &word, 4);
      } else {
        pixel[0] = (unsigned char)y;
        pixel[1] = (unsigned char)x;
        pixel[2] = (unsigned char)luma;
        pixel[3] = 0xFF;
      }
    }
  }
}

static HRESULT STDMETHODCALLTYPE video_get_buffer(ID3D11VideoContext* self, ID3D11VideoDecoder* decoder,
                                                  D3D11_VIDEO_DECODER_BUFFER_TYPE type, UINT* size, void** buffer) {
  Object* context = as_object(self);
  if (!decoder || !context->frame_view || (int)type < 0 || type >= BUFFER_TYPES || context->checked_out[type])
    return E_UNEXPECTED;
  if (!context->buffers[type]) context->buffers[type] = calloc(1, context->standin->buffer_size);
  context->checked_out[type] = 1;
  *size = context->standin->buffer_size;
  *buffer = context->buffers[type];
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE video_release_buffer(ID3D11VideoContext* self, ID3D11VideoDecoder* decoder,
                                                      D3D11_VIDEO_DECODER_BUFFER_TYPE type) {
  Object* context = as_object(self);
  if (!decoder || (int)type < 0 || type >= BUFFER_TYPES || !context->checked_out[type]) return E_UNEXPECTED;
  context->checked_out[type] = 0;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE video_begin(ID3D11VideoContext* self, ID3D11VideoDecoder* decoder,
                                             ID3D11VideoDecoderOutputView* view, UINT key_size, const void* key) {
  Object* context = as_object(self);
  StandinVideo* standin = context->standin;
  ++standin->begins;
  if (!decoder || !view || key_size || key || context->frame_view) return E_UNEXPECTED;
  if (standin->pending_begins != 0) {
    if (standin->pending_begins > 0) --standin->pending_begins;
    return E_PENDING;
  }
  context->frame_view = as_object(view);
  context->submitted = 0;
  return S_OK;
}

static void record(StandinFrame* frame, Object* context, UINT count, const D3D11_VIDEO_DECODER_BUFFER_DESC* descs) {
  frame->surface = context->frame_view->slice;
  frame->buffers = count;
  for (UINT i = 0; i < count && i < STANDIN_MAX_BUFFERS; ++i) {
    frame->descriptions[i] = (StandinBufferDesc){descs[i].BufferType, descs[i].DataSize, descs[i].NumMBsInBuffer};
    const unsigned char* bytes = context->buffers[descs[i].BufferType];
    const UINT size = descs[i].DataSize;
    switch (descs[i].BufferType) {
      case D3D11_VIDEO_DECODER_BUFFER_PICTURE_PARAMETERS:
        memcpy(frame->picture_parameters, bytes, size < 253 ? size : 253);
        break;
      case D3D11_VIDEO_DECODER_BUFFER_INVERSE_QUANTIZATION_MATRIX:
        frame->has_matrix = 1;
        break;
      case D3D11_VIDEO_DECODER_BUFFER_SLICE_CONTROL:
        memcpy(frame->slice_control, bytes, size < STANDIN_SLICE_BYTES ? size : STANDIN_SLICE_BYTES);
        break;
      case D3D11_VIDEO_DECODER_BUFFER_BITSTREAM:
        frame->bitstream_bytes = size;
        memcpy(frame->bitstream_head, bytes, size < 8 ? size : 8);
        break;
      default:
        break;
    }
  }
}

static HRESULT STDMETHODCALLTYPE video_submit(ID3D11VideoContext* self, ID3D11VideoDecoder* decoder, UINT count,
                                              const D3D11_VIDEO_DECODER_BUFFER_DESC* descs) {
  Object* context = as_object(self);
  StandinVideo* standin = context->standin;
  ++standin->submissions;
  if (!decoder || !context->frame_view || count == 0) return E_UNEXPECTED;
  for (UINT i = 0; i < count; ++i) {
    const int type = descs[i].BufferType;
    if (type < 0 || type >= BUFFER_TYPES || context->checked_out[type] || !context->buffers[type] ||
        descs[i].DataSize > standin->buffer_size || descs[i].DataOffset != 0) {
      return E_INVALIDARG;
    }
  }
  if (descs[0].BufferType != D3D11_VIDEO_DECODER_BUFFER_PICTURE_PARAMETERS) return E_INVALIDARG;
  if (standin->frames < STANDIN_MAX_FRAMES) record(&standin->frame[standin->frames], context, count, descs);
  context->submitted = 1;
  return S_OK;
}

static HRESULT STDMETHODCALLTYPE video_end(ID3D11VideoContext* self, ID3D11VideoDecoder* decoder) {
  Object* context = as_object(self);
  StandinVideo* standin = context->standin;
  ++standin->ends;
  if (!decoder || !context->frame_view) return E_UNEXPECTED;
  if (context->submitted) {
    int poc = 0;
    memcpy(&poc, context->buffers[D3D11_VIDEO_DECODER_BUFFER_PICTURE_PARAMETERS] + 120, sizeof poc);
    paint(context->frame_view, poc);
    ++standin->frames;
  }
  context->frame_view = NULL;
  return S_OK;
}

static void make_vtables(void) {
  fill_slots(&device_vtbl, sizeof device_vtbl);
  UNKNOWN_SLOTS(device_vtbl);
  SLOT(device_vtbl, GetImmediateContext, device_immediate_context);
  SLOT(device_vtbl, CreateTexture2D, device_create_texture);

  fill_slots(&context_vtbl, sizeof context_vtbl);
  UNKNOWN_SLOTS(context_vtbl);
  SLOT(context_vtbl, CopySubresourceRegion, context_copy);
  SLOT(context_vtbl, Map, context_map);
  SLOT(context_vtbl, Unmap, context_unmap);

  fill_slots(&video_device_vtbl, sizeof video_device_vtbl);
  UNKNOWN_SLOTS(video_device_vtbl);
  SLOT(video_device_vtbl, CheckVideoDecoderFormat, video_check_format);
  SLOT(video_device_vtbl, GetVideoDecoderConfigCount, video_config_count);
  SLOT(video_device_vtbl, GetVideoDecoderConfig, video_config);
  SLOT(video_device_vtbl, CreateVideoDecoder, video_create_decoder);
  SLOT(video_device_vtbl, CreateVideoDecoderOutputView, video_create_view);

  fill_slots(&video_context_vtbl, sizeof video_context_vtbl);
  UNKNOWN_SLOTS(video_context_vtbl);
  SLOT(video_context_vtbl, GetDecoderBuffer, video_get_buffer);
  SLOT(video_context_vtbl, ReleaseDecoderBuffer, video_release_buffer);
  SLOT(video_context_vtbl, DecoderBeginFrame, video_begin);
  SLOT(video_context_vtbl, DecoderEndFrame, video_end);
  SLOT(video_context_vtbl, SubmitDecoderBuffers, video_submit);

  fill_slots(&texture_vtbl, sizeof texture_vtbl);
  UNKNOWN_SLOTS(texture_vtbl);
  fill_slots(&decoder_vtbl, sizeof decoder_vtbl);
  UNKNOWN_SLOTS(decoder_vtbl);
  fill_slots(&view_vtbl, sizeof view_vtbl);
  UNKNOWN_SLOTS(view_vtbl);
}

HRESULT standin_video_create(StandinVideo* standin, ID3D11Device** device, ID3D11VideoDevice** video_device) {
  make_vtables();
  if (standin->buffer_size == 0) standin->buffer_size = 1 << 20;
  Object* made = make_object(standin, KIND_DEVICE, &device_vtbl);
  made->owned = make_object(standin, KIND_CONTEXT, &context_vtbl);
  made->owned->owned = make_object(standin, KIND_VIDEO_CONTEXT, &video_context_vtbl);
  *device = (ID3D11Device*)made;
  *video_device = (ID3D11VideoDevice*)make_object(standin, KIND_VIDEO_DEVICE, &video_device_vtbl);
  return S_OK;
}
