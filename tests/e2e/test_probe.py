"""The viewer's capability report, `probe`, with and without NVIDIA's driver libraries in the system folder."""

import json
import shutil

import pytest
from harness import BUILD, VIEWER

SECTIONS = [
    "Graphics",
    "Video decoding (offered to the host, best first)",
    "4:4:4 colour",
    "HDR (Windows' HDR setting, per display)",
    "Your settings (for every host; a host can have its own)",
]
NVDEC = "NVIDIA decoder (NVDEC)"
NOT_INSTALLED = "no: nvcuda.dll is not loadable (is the NVIDIA driver installed?): LoadLibraryExW failed"


def report(machine, *arguments, **options):
    viewer = machine.run(VIEWER, "probe", *arguments, **options)
    assert viewer.finish() == 0, viewer.output
    return json.loads(viewer.stdout)


def rows(probe, title):
    (section,) = [section for section in probe["sections"] if section["title"] == title]
    return {row["name"]: (row["value"], row["verdict"]) for row in section["rows"]}


def test_text_and_json_give_the_same_five_sections(machine):
    probe = report(machine, "--json")
    assert probe["version"] == 1 and probe["client"].startswith("v")
    assert [section["title"] for section in probe["sections"]] == SECTIONS
    # Any word may come between the command and the switch.
    assert report(machine, "again", "--json")["sections"] == probe["sections"]

    text = machine.run(VIEWER, "probe")
    assert text.finish() == 0
    assert text.stdout.startswith(f"Tavrel session client: {probe['client']}\n")
    for section in probe["sections"]:
        assert f"\n\n{section['title']}\n" in text.stdout
        mark = {"yes": "[yes] ", "no": "[no]  ", "info": "      "}
        for row in section["rows"]:
            assert f"\n  {mark[row['verdict']]}{row['name']}: {row['value']}\n" in text.stdout
    assert "tavrel_client:" not in text.output, "the probe runs before logging is set up"


def test_without_nvidia_libraries_nvdec_says_why(machine):
    probe = report(machine, "--json")
    value, verdict = rows(probe, SECTIONS[2])[NVDEC]
    assert value.startswith(NOT_INSTALLED) and verdict == "no"
    # Wine's adapters have no HEVC 4:4:4 decoder either, so a session never asks for it.
    assert rows(probe, SECTIONS[2])["A session asks for 4:4:4"] == ("never: the host sends 4:2:0", "no")
    assert rows(probe, SECTIONS[4]) == {
        "4:4:4 Colour": ("not set (off)", "info"),
        "HDR10 Colour": ("not set (asked only for an HDR display)", "info"),
        "10-bit Colour": ("not set (off)", "info"),
    }


def test_a_driver_planted_beside_the_program_is_not_loaded(machine, tmp_path):
    shutil.copy(VIEWER, tmp_path)
    for library in ("nvcuda.dll", "nvcuvid.dll"):
        shutil.copy(BUILD / "windows/standins" / library, tmp_path)
    viewer = machine.run(tmp_path / VIEWER.name, "probe", "--json", cwd=tmp_path)
    assert viewer.finish() == 0, viewer.output
    value, verdict = rows(json.loads(viewer.stdout), SECTIONS[2])[NVDEC]
    assert value.startswith(NOT_INSTALLED) and verdict == "no"


@pytest.mark.parametrize(
    ("environment", "value", "verdict"),
    [
        ({}, "Stand-in GPU, 8 and 10 bits (SDR and HDR10)", "yes"),
        ({"TAVREL_STANDIN_NVDEC_8BIT_ONLY": "1"}, "Stand-in GPU, 8 bits only (SDR)", "yes"),
        ({"TAVREL_STANDIN_NVIDIA_FAIL": "cuInit=100"}, "no: cuInit failed: CUresult 100", "no"),
        (
            {"TAVREL_STANDIN_NVIDIA_FAIL": "cuDeviceGet=100"},
            "no: cuDeviceGet(0): no CUDA device failed: CUresult 100",
            "no",
        ),
        ({"TAVREL_STANDIN_NVIDIA_FAIL": "cuCtxCreate_v2=2"}, "no: cuCtxCreate failed: CUresult 2", "no"),
        # The row still says what NVIDIA's decoder could do; a session would take the adapter's own, which Wine lacks.
        ({"TAVREL_CLIENT_444_DECODER": "DXVA"}, "Stand-in GPU, 8 and 10 bits (SDR and HDR10)", "forced"),
        (
            {"TAVREL_STANDIN_NVIDIA_FAIL": "cuvidGetDecoderCaps=801"},
            "no: cuvidGetDecoderCaps failed: CUresult 801",
            "no",
        ),
    ],
)
def test_nvdec_row_follows_the_driver(machine, environment, value, verdict):
    machine.install("nvcuda.dll")
    machine.install("nvcuvid.dll")
    probe = report(machine, "--json", env=environment)
    chroma = rows(probe, SECTIONS[2])
    if verdict == "forced":
        assert chroma[NVDEC] == (value, "yes")
        assert chroma["A session asks for 4:4:4"] == ("never: the host sends 4:2:0", "no")
        return
    assert chroma[NVDEC] == (value, verdict)
    if verdict == "yes":
        ten_bit = "8 and 10" in value
        expected = "when 4:4:4 Colour is on: decoded on Stand-in GPU" + (
            "" if ten_bit else " (not with HDR10, which needs 10 bits)"
        )
        assert chroma["A session asks for 4:4:4"] == (expected, "yes")
    else:
        assert chroma["A session asks for 4:4:4"] == ("never: the host sends 4:2:0", "no")


def test_without_media_foundation_the_viewer_starts_and_offers_the_rest(machine):
    """Windows 10 N has no Media Foundation until its Media Feature Pack is in: H.264 goes, the viewer stays."""
    everything = rows(report(machine, "--json"), SECTIONS[1])
    without_mf = {"WINEDLLOVERRIDES": machine.env["WINEDLLOVERRIDES"] + ";mfplat=d"}
    without = rows(report(machine, "--json", env=without_mf), SECTIONS[1])
    assert everything["H.264"] == ("decodes on the GPU", "yes") and "H.264" not in without
    assert {name: everything[name] for name in ("VP8", "AV1", "MJPEG")}.items() <= without.items()
    value, verdict = without["HEVC 10-bit"]
    assert value.startswith("no: loading Media Foundation (Windows 10 N gains it with the Media Feature Pack)")
