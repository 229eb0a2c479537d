"""HEVC from the host: 4:4:4 decoded through NVIDIA's driver libraries as stand-ins give them, or not at all, and
4:2:0 through a Media Foundation transform that a stand-in registers as a decoder's installer would."""

import numpy
import pytest
from harness.machine import WINE
from test_capture import CREDENTIAL, capture, picture

MESSAGE = "hevc: the host is sending 4:4:4 and this client cannot decode it"


def known_picture(width, height, n=0):
    """What the stand-in decoder writes for picture n, as the viewer converts it: BT.709, limited range."""
    x, y = numpy.meshgrid(numpy.arange(width), numpy.arange(height))
    luma = (x + 2 * y + n) % 220 + 16
    cb, cr = 128 + x % 16, 128 + y % 16
    light = 1.164383 * (luma / 255 - 0.0625)
    cb, cr = cb / 255 - 0.5, cr / 255 - 0.5
    rgb = numpy.stack([light + 1.792741 * cr, light - 0.213249 * cb - 0.532909 * cr, light + 2.112402 * cb], axis=-1)
    return numpy.clip(numpy.round(rgb * 255), 0, 255).astype(numpy.int16)


@pytest.fixture
def acme(broker, media_host):
    broker.tenant("acme", CREDENTIAL)
    return broker


@pytest.fixture
def hevc_444(media_host):
    media_host.script.codec = "Hevc"
    media_host.script.monitors = [(160, 90)]
    return media_host.script


@pytest.mark.parametrize("bit_depth", [8, 10])
def test_hevc_444_gives_a_picture_through_nvidia(machine, roots, acme, media_host, hevc_444, tmp_path, bit_depth):
    hevc_444.bit_depth = bit_depth
    machine.install("nvcuda.dll")
    machine.install("nvcuvid.dll")
    out = tmp_path / "shot.png"
    # TAVREL_ZEROCOPY set, so that the capture tries to keep the pictures on the GPU.
    run = capture(machine, roots, acme, out, env={"TAVREL_CLIENT_444": "1", "TAVREL_ZEROCOPY": "1"})
    assert run.exit_code == 0, run.output
    assert media_host.sessions[-1].hello["chroma_444"], "a computer that decodes 4:4:4 asks for it"
    assert "hevc: NVDEC 4:4:4 decoder ready device=Stand-in GPU" in run.output
    assert f"nvdec: HEVC 4:4:4 decoder created width=160 height=96 surfaces=5 bits={bit_depth}" in run.output
    # The stand-in driver shares no adapter with Direct3D 11, so the pictures come back through memory.
    assert (
        "hevc: 4:4:4 frames cannot stay on the GPU here, so they are copied through system memory: "
        "no Direct3D adapter is the CUDA device 0" in run.output
    )
    # The 10-bit stream is HDR10: its mastering data and light levels are read from the SEI in front of its slices.
    hdr10 = "video: the stream's HDR10 static metadata changed codec=Hevc max_nits=1000 min_nits=0.005"
    assert (f"{hdr10} max_content_nits=1000 max_frame_average_nits=400" in run.output) == (bit_depth == 10)
    saved = picture(out)
    expected = known_picture(160, 90)
    assert saved.shape == expected.shape
    assert numpy.abs(saved - expected).max() <= 1


def test_hevc_444_shows_pictures_the_shared_textures_cannot_take(machine, roots, acme, hevc_444, tmp_path):
    machine.install("nvcuda.dll")
    machine.install("nvcuvid.dll")
    out = tmp_path / "shot.png"
    # The stand-in GPU is Direct3D's adapter, but Wine's textures have no shared handles: the pool is never built.
    # A capture asks for the zero-copy path only when TAVREL_ZEROCOPY says so.
    environment = {"TAVREL_CLIENT_444": "1", "TAVREL_STANDIN_CUDA_ADAPTER": "1", "TAVREL_ZEROCOPY": "1"}
    run = capture(machine, roots, acme, out, env=environment)
    assert run.exit_code == 0, run.output
    assert "nvdec: decoded 4:4:4 frames stay on the GPU (shared Direct3D 11 textures)" in run.output
    assert "nvdec: could not copy a decoded frame to its shared textures: IDXGIResource1" in run.output
    saved = picture(out)
    assert numpy.abs(saved - known_picture(160, 90)).max() <= 1


@pytest.mark.parametrize("zero_copy", [{}, {"TAVREL_ZEROCOPY": " "}], ids=["unset", "blank"])
def test_a_capture_keeps_its_pictures_in_memory_where_zero_copy_is_on_by_default(
    machine, roots, acme, hevc_444, tmp_path, zero_copy
):
    machine.install("nvcuda.dll")
    machine.install("nvcuvid.dll")
    out = tmp_path / "shot.png"
    environment = {"TAVREL_CLIENT_444": "1", "TAVREL_STANDIN_CUDA_ADAPTER": "1", **zero_copy}
    run = capture(machine, roots, acme, out, env=environment)
    assert run.exit_code == 0, run.output
    assert "capture: decoded pictures are read back into memory to be saved" in run.output
    assert "frames stay on the GPU" not in run.output
    assert numpy.abs(picture(out) - known_picture(160, 90)).max() <= 1


@pytest.mark.parametrize(
    ("environment", "nvdec"),
    [
        ({}, "nvcuda.dll is not loadable"),
        ({"TAVREL_CLIENT_444_DECODER": "dxva"}, "TAVREL_CLIENT_444_DECODER=dxva"),
    ],
)
def test_without_a_decoder_it_says_so_once_and_does_not_crash(
    machine, roots, acme, media_host, hevc_444, tmp_path, environment, nvdec
):
    run = capture(machine, roots, acme, tmp_path / "shot.png", env={"TAVREL_CLIENT_444": "1", **environment})
    assert run.exit_code == 1, run.output
    assert not media_host.sessions[-1].hello["chroma_444"], "a computer that cannot decode 4:4:4 does not ask"
    assert run.output.count(MESSAGE) == 1
    (line,) = [line for line in run.output.splitlines() if MESSAGE in line]
    assert f"nvdec={nvdec}" in line or f'nvdec="{nvdec}' in line, line
    # Wine's adapter has no video decoder profiles: the adapter's own decoder is tried and found wanting.
    assert "no adapter decodes HEVC 4:4:4 through D3D11 video" in line, line
    assert "connected but captured no frame" in run.stderr


def test_a_change_of_size_mid_stream_leaves_one_decoder(machine, roots, acme, media_host, hevc_444, tmp_path):
    hevc_444.resize = (2, (128, 72))
    machine.install("nvcuda.dll")
    machine.install("nvcuvid.dll")
    out = tmp_path / "shot.png"
    run = capture(machine, roots, acme, out, env={"TAVREL_CLIENT_444": "1", "TAVREL_CAPTURE_FRAMES": "4"})
    assert run.exit_code == 0, run.output
    assert "burst: monitor 0 frame #1 (160x90)" in run.output
    assert "burst: monitor 0 frame #4 (128x72)" in run.output
    made = [line for line in run.stderr.splitlines() if line.startswith("stand-in nvcuvid: a ")]
    assert made == [
        "stand-in nvcuvid: a 160x90 decoder made, 1 live",
        "stand-in nvcuvid: a 128x72 decoder made, 1 live",
    ]


def test_a_failing_driver_call_drops_pictures_without_a_crash(machine, roots, acme, hevc_444, tmp_path):
    machine.install("nvcuda.dll")
    machine.install("nvcuvid.dll")
    run = capture(
        machine, roots, acme, tmp_path / "shot.png", env={"TAVREL_STANDIN_NVIDIA_FAIL": "cuvidCreateDecoder=2"}
    )
    assert run.exit_code == 1, run.output
    assert "nvdec: a packet did not decode" in run.output
    assert "cuvidCreateDecoder failed: CUresult 2 for 160x96" in run.output


@pytest.fixture
def hevc_transform(machine):
    """The stand-in HEVC decoder, registered in the system folder for as long as the test runs."""
    machine.install("mfhevc.dll")
    dll = r"C:\windows\system32\mfhevc.dll"
    machine.run(WINE, "regsvr32", "/s", dll).finish()
    yield
    machine.run(WINE, "regsvr32", "/s", "/u", dll).finish()


@pytest.fixture
def hevc_420(media_host, hevc_transform):
    media_host.script.codec = "Hevc"
    media_host.script.hevc_444 = False
    media_host.script.monitors = [(160, 90)]
    return media_host.script


def grey_ramp(width, height, n=0):
    """What the stand-in transform writes for picture n, luma (x + 2y + n) mod 220 + 16 and no colour, as the viewer
    converts it: BT.709, limited range."""
    x, y = numpy.meshgrid(numpy.arange(width), numpy.arange(height))
    light = numpy.round(((x + 2 * y + n) % 220 + 16 - 16) * 255 / 219)
    return numpy.repeat(numpy.clip(light, 0, 255)[..., None], 3, axis=-1).astype(numpy.int16)


@pytest.mark.parametrize("bit_depth", [8, 10])
def test_hevc_420_decodes_through_media_foundation(machine, roots, acme, hevc_420, tmp_path, bit_depth):
    hevc_420.bit_depth = bit_depth
    out = tmp_path / "shot.png"
    run = capture(machine, roots, acme, out)
    assert run.exit_code == 0, run.output
    assert "hevc: activated a hardware Media Foundation decoder" in run.output
    # x265 codes 160x90 as 160x96; the viewer shows the visible rectangle.
    output = "P010" if bit_depth == 10 else "Nv12"
    assert f"decoder: output type negotiated codec=Hevc format={output} width=160 height=96" in run.output
    saved = picture(out)
    assert saved.shape == (90, 160, 3)
    if bit_depth == 8:
        assert numpy.abs(saved - grey_ramp(160, 90)).max() <= 2  # the matrix rounds each channel its own way
    else:  # drawn as HDR10 and mapped to SDR: only the ramp's order is kept
        assert (numpy.diff(saved[0, :100, 1].astype(int)) >= 0).all()


def test_hevc_420_follows_a_change_of_size_mid_stream(machine, roots, acme, hevc_420, tmp_path):
    hevc_420.resize = (2, (128, 72))
    run = capture(machine, roots, acme, tmp_path / "shot.png", env={"TAVREL_CAPTURE_FRAMES": "4"})
    assert run.exit_code == 0, run.output
    assert "burst: monitor 0 frame #1 (160x90)" in run.output
    assert "burst: monitor 0 frame #4 (128x72)" in run.output
    assert "stand-in HEVC transform: 128x72" in run.stderr
    assert "decoder: output type negotiated codec=Hevc format=Nv12 width=128 height=72" in run.output


def test_hevc_420_drops_a_failed_picture_and_decodes_the_next(machine, roots, acme, hevc_420, tmp_path):
    run = capture(
        machine,
        roots,
        acme,
        tmp_path / "shot.png",
        env={"TAVREL_STANDIN_HEVC_FAIL_AT": "2", "TAVREL_CAPTURE_FRAMES": "3"},
    )
    assert run.exit_code == 0, run.output
    assert run.output.count("decode failed: ProcessOutput failed") == 1, run.output
    assert "burst: monitor 0 frame #3 (160x90)" in run.output
