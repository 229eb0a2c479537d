"""HEVC 4:4:4 from the host, decoded through NVIDIA's driver libraries as stand-ins give them, or not at all."""

import numpy
import pytest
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
    run = capture(machine, roots, acme, out, env={"TAVREL_CLIENT_444": "1"})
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
    hdr10 = "video: the stream's HDR10 metadata changed codec=Hevc max_luminance=10000000 min_luminance=50"
    assert (f"{hdr10} max_cll=1000 max_fall=400" in run.output) == (bit_depth == 10)
    saved = picture(out)
    expected = known_picture(160, 90)
    assert saved.shape == expected.shape
    assert numpy.abs(saved - expected).max() <= 1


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
