"""Synchronisation of the cameras on a clap in their audio tracks.

Each camera's audio is decoded (mono, 16 kHz) for the clap window; its onset envelope (the rise of
the log energy over 2 ms hops) is cross-correlated against the reference camera's over every lag the
window allows. The clap of every camera must stand out of its own background, or the camera has no
clap. Delays are shifted so that the earliest camera has 0 and every other a positive delay: the
number of milliseconds its video runs ahead of the earliest one.
"""

import json
import subprocess

import numpy as np

RATE = 16000
HOP = 32  # 2 ms
WINDOW = 128  # 8 ms
# How far the clap's onset must rise above the background's onsets (median plus this many times the
# median absolute deviation), and the least level of the clap itself (full scale is 1.0).
PROMINENCE = 12.0
MIN_PEAK = 0.02


class NoClap(Exception):
    pass


class NoAudio(Exception):
    pass


def read_audio(video, start_s, duration_s):
    """Mono float samples of the window, or NoAudio when the video has no audio stream."""
    cmd = ["ffmpeg", "-v", "error", "-nostdin", "-ss", f"{max(start_s, 0.0):.3f}", "-i", str(video),
           "-t", f"{duration_s:.3f}", "-map", "0:a:0", "-ac", "1", "-ar", str(RATE), "-f", "f32le", "-"]
    done = subprocess.run(cmd, capture_output=True, timeout=300, check=False)
    if done.returncode != 0:
        raise NoAudio(f"no audio track in {video.name}: {done.stderr.decode('utf-8', 'replace').strip()}")
    return np.frombuffer(done.stdout, dtype="<f4").astype(np.float64)


def onset_envelope(samples):
    if len(samples) < WINDOW + HOP:
        return np.zeros(1)
    count = (len(samples) - WINDOW) // HOP + 1
    frames = np.lib.stride_tricks.as_strided(samples, shape=(count, WINDOW),
                                             strides=(samples.strides[0] * HOP, samples.strides[0]))
    energy = np.sqrt(np.mean(frames * frames, axis=1))
    log_energy = np.log10(energy + 1e-5)
    onset = np.maximum(np.diff(log_energy, prepend=log_energy[0]), 0.0)
    return onset * (energy > MIN_PEAK / 4)


def clap_index(envelope, samples):
    """Hop index of the clap's onset, or NoClap when nothing stands out."""
    if len(envelope) < 4 or np.max(np.abs(samples)) < MIN_PEAK:
        raise NoClap("the audio is silent in the clap window")
    peak = int(np.argmax(envelope))
    median = float(np.median(envelope))
    spread = float(np.median(np.abs(envelope - median))) + 1e-3
    if envelope[peak] < median + PROMINENCE * spread or envelope[peak] < 0.5:
        raise NoClap("no sharp sound stands out in the clap window")
    return peak


def find_delays(videos, window):
    """videos: camera -> path, the first camera the reference; window: (start_s, end_s).
    Returns camera -> delay in ms (the earliest camera 0). NoClap names the camera without one."""
    start, end = window
    envelopes = {}
    for cam, video in videos.items():
        try:
            samples = read_audio(video, start, end - start)
        except NoAudio as e:
            raise NoClap(f"camera {cam}: {e}") from None
        env = onset_envelope(samples)
        try:
            clap_index(env, samples)
        except NoClap as e:
            raise NoClap(f"camera {cam}: {e}") from None
        envelopes[cam] = env
    cams = list(videos)
    ref = envelopes[cams[0]]
    lags = {}
    for cam in cams:
        env = envelopes[cam]
        n = max(len(ref), len(env))
        a = np.zeros(2 * n)
        b = np.zeros(2 * n)
        a[:len(ref)] = ref
        b[:len(env)] = env
        # Correlation over every lag through the FFT: corr[k] = sum ref[i] * env[i + k].
        corr = np.fft.irfft(np.conj(np.fft.rfft(a)) * np.fft.rfft(b), 2 * n)
        k = int(np.argmax(corr))
        lags[cam] = k if k < n else k - 2 * n
    lowest = min(lags.values())
    return {cam: int(round((lag - lowest) * HOP * 1000.0 / RATE)) for cam, lag in lags.items()}


def timecode_seconds(video):
    """Start timecode of a video in seconds (HH:MM:SS:FF or ;FF at the video's frame rate)."""
    done = subprocess.run(["ffprobe", "-v", "error", "-show_entries", "format_tags=timecode:stream_tags=timecode:"
                           "stream=avg_frame_rate", "-of", "json", str(video)], capture_output=True, text=True,
                          timeout=30, check=False)
    try:
        doc = json.loads(done.stdout or "{}")
    except ValueError:
        doc = {}
    code = (doc.get("format", {}).get("tags") or {}).get("timecode")
    rate = 0.0
    for stream in doc.get("streams", []):
        code = code or (stream.get("tags") or {}).get("timecode")
        num, _, den = str(stream.get("avg_frame_rate", "0/1")).partition("/")
        try:
            rate = rate or float(num) / float(den or 1)
        except (ValueError, ZeroDivisionError):
            pass
    if not code or rate <= 0:
        return None
    parts = code.replace(";", ":").split(":")
    if len(parts) != 4 or not all(p.isdigit() for p in parts):
        return None
    h, m, s, f = (int(p) for p in parts)
    return h * 3600 + m * 60 + s + f / rate
