#include "playback/video/mf_output_types_win.hpp"

#include <mfapi.h>
#include <mftransform.h>

#include "common/win/com.hpp"
#include "playback/video/media_foundation_win.hpp"
#include "playback/video/mf_decoder_win.hpp"

namespace tavrel::video {
namespace {

using win::check_hr;
using win::ComPtr;

constexpr UINT64 kProbeSize = UINT64{1920} << 32 | 1080;
constexpr UINT32 kMain10Profile = 2;

Result<ComPtr<IMFMediaType>> video_type(const GUID& subtype) {
  const mf::Functions* mf = TRY(mf::functions());
  ComPtr<IMFMediaType> type;
  TRY(check_hr(mf->create_media_type(&type)));
  TRY(check_hr(type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)));
  TRY(check_hr(type->SetGUID(MF_MT_SUBTYPE, subtype)));
  TRY(check_hr(type->SetUINT64(MF_MT_FRAME_SIZE, kProbeSize)));
  return type;
}

SubtypeGuid fields_of(const GUID& guid) {
  SubtypeGuid fields{guid.Data1, guid.Data2, guid.Data3, {}};
  std::ranges::copy(guid.Data4, fields.data4.begin());
  return fields;
}

}  // namespace

Result<OutputTypeListing> list_output_types(VideoCodec codec, bool ten_bit, const DecodeSettings& settings) {
  const MfDecoder decoder = TRY(MfDecoder::open(codec, settings));
  return list_transform_output_types(transform_of(decoder), codec, ten_bit);
}

Result<OutputTypeListing> list_transform_output_types(IMFTransform* transform, VideoCodec codec, bool ten_bit) {
  const auto input = TRY(video_type(codec == VideoCodec::Hevc ? MFVideoFormat_HEVC : MFVideoFormat_H264));
  if (ten_bit) TRY(check_hr(input->SetUINT32(MF_MT_MPEG2_PROFILE, kMain10Profile)));
  TRY(check_hr(transform->SetInputType(0, input.Get(), 0)), "SetInputType");

  OutputTypeListing listing;
  for (DWORD index = 0;; ++index) {
    ComPtr<IMFMediaType> offered;
    if (FAILED(transform->GetOutputAvailableType(0, index, &offered))) break;
    GUID subtype{};
    if (FAILED(offered->GetGUID(MF_MT_SUBTYPE, &subtype))) continue;
    listing.names.push_back(output_type_name(fields_of(subtype)));
  }
  const auto p010 = TRY(video_type(MFVideoFormat_P010));
  listing.p010_accepted = SUCCEEDED(transform->SetOutputType(0, p010.Get(), 0));
  tidy_listing(listing);
  return listing;
}

}  // namespace tavrel::video
