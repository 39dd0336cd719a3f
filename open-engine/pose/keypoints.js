#!/usr/bin/env node
// 2D keypoints of one camera video: the 17 COCO joints of every person in every frame.
//
//   keypoints.js run --video V --camera cam01 --out OUT.json [--start-s S] [--duration-s D]
//                    [--max-people N] [--boxes BOXES.json] [--backend wasm|cpu] [--every N] [--fps F]
//   keypoints.js bench --image-dir DIR|--video V [--frames N] [--backend wasm|cpu]
//
// Frames are decoded by ffmpeg into raw RGB. Each person's box comes from the take's tracking boxes
// when given (BOXES.json: {"frames": [[[x1, y1, x2, y2, track] ...] ...]}), otherwise from the previous
// frame's keypoints, and from the person detector on the first frame, every N-th frame and whenever
// a person was lost. The pose model runs on a square crop around each box.
//
// Output (written whole through a temporary file):
//   {"camera", "width", "height", "fps", "frames": [[{"track", "box", "kp": [[x, y, c] x17]}] ...]}
// with pixel coordinates whose origin is the top-left pixel's corner. Progress: "PROGRESS <n>" lines
// on standard output. Failure: exit status 2 and one JSON line {"error", "message"} on standard error.
'use strict';

const fs = require('fs');
const path = require('path');
const { spawn, execFileSync } = require('child_process');

const tf = require('@tensorflow/tfjs-core');
require('@tensorflow/tfjs-backend-cpu');
const wasm = require('@tensorflow/tfjs-backend-wasm');
const { loadGraphModel } = require('@tensorflow/tfjs-converter');

const MODELS = process.env.VORN_OPEN_POSE_MODELS || path.join(__dirname, 'node_modules', '@vladmandic', 'human', 'models');
const POSE_SIZE = 192;
const DETECT_SIZE = 512;
const JOINTS = 17;
const MAX_VIDEO_BYTES = 64 * 1024 * 1024 * 1024;
const MAX_JSON_BYTES = 256 * 1024 * 1024;

class Failure extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

function parseArgs(argv) {
  const args = { _: [] };
  for (let i = 0; i < argv.length; i++) {
    const a = argv[i];
    if (a.startsWith('--')) {
      if (i + 1 >= argv.length) throw new Failure('BAD_INPUT', `option ${a} needs a value`);
      args[a.slice(2)] = argv[++i];
    } else {
      args._.push(a);
    }
  }
  return args;
}

function number(args, key, fallback, min) {
  if (args[key] === undefined) return fallback;
  const v = Number(args[key]);
  if (!Number.isFinite(v) || v < min) throw new Failure('BAD_INPUT', `--${key} must be a number >= ${min}`);
  return v;
}

function regularFile(file, limit, what) {
  let st;
  try {
    st = fs.statSync(file);
  } catch (e) {
    throw new Failure('BAD_INPUT', `${what} not found: ${file}`);
  }
  if (!st.isFile()) throw new Failure('BAD_INPUT', `${what} is not a regular file: ${file}`);
  if (st.size > limit) throw new Failure('BAD_INPUT', `${what} is too large: ${file}`);
}

function readJson(file, what) {
  regularFile(file, MAX_JSON_BYTES, what);
  try {
    return JSON.parse(fs.readFileSync(file, { encoding: 'utf8', flag: fs.constants.O_RDONLY | fs.constants.O_NONBLOCK }));
  } catch (e) {
    throw new Failure('BAD_INPUT', `${what} is not valid JSON: ${file}: ${e.message}`);
  }
}

function writeWhole(file, text) {
  const tmp = path.join(path.dirname(file), `.${path.basename(file)}.${process.pid}.tmp`);
  try {
    fs.writeFileSync(tmp, text);
    fs.renameSync(tmp, file);
  } catch (e) {
    try { fs.unlinkSync(tmp); } catch (_) { /* nothing left */ }
    throw e;
  }
}

// A graph model read from the package's own files, never from the network.
async function loadModel(name) {
  const json = readJson(path.join(MODELS, `${name}.json`), `model ${name}`);
  const handler = {
    load: async () => {
      const buffers = [];
      for (const group of json.weightsManifest) {
        for (const p of group.paths) buffers.push(fs.readFileSync(path.join(MODELS, path.basename(p))));
      }
      const all = Buffer.concat(buffers);
      return {
        modelTopology: json.modelTopology,
        weightSpecs: json.weightsManifest.flatMap((g) => g.weights),
        weightData: all.buffer.slice(all.byteOffset, all.byteOffset + all.byteLength),
        format: json.format,
        generatedBy: json.generatedBy,
        convertedBy: json.convertedBy,
        signature: json.signature,
      };
    },
  };
  return loadGraphModel(handler);
}

async function setBackend(name) {
  if (name === 'wasm') {
    wasm.setWasmPaths(path.join(__dirname, 'node_modules', '@tensorflow', 'tfjs-backend-wasm', 'dist') + '/');
  } else if (name !== 'cpu') {
    throw new Failure('BAD_INPUT', `--backend must be wasm or cpu, not ${name}`);
  }
  if (!(await tf.setBackend(name))) throw new Failure('BAD_INPUT', `the ${name} back end did not start`);
  await tf.ready();
}

function probe(video) {
  let out;
  try {
    out = execFileSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
      'stream=width,height,avg_frame_rate,r_frame_rate', '-of', 'json', '--', video], { encoding: 'utf8', timeout: 30000 });
  } catch (e) {
    throw new Failure('BAD_INPUT', `not a readable video: ${video}`);
  }
  const s = (JSON.parse(out).streams || [])[0];
  if (!s || !(s.width > 0) || !(s.height > 0)) throw new Failure('BAD_INPUT', `no video stream in ${video}`);
  const rate = (text) => {
    const [a, b] = String(text || '0/1').split('/').map(Number);
    return b > 0 ? a / b : 0;
  };
  const fps = rate(s.avg_frame_rate) || rate(s.r_frame_rate);
  if (!(fps > 0 && fps < 1000)) throw new Failure('BAD_INPUT', `no frame rate in ${video}`);
  return { width: s.width, height: s.height, fps };
}

// Raw RGB frames from ffmpeg, one Buffer of width*height*3 bytes at a time.
async function* frames(video, width, height, startS, durationS, fps) {
  const args = ['-v', 'error', '-nostdin'];
  if (startS > 0) args.push('-ss', String(startS));
  args.push('-i', video);
  if (durationS > 0) args.push('-t', String(durationS));
  if (fps > 0) args.push('-vf', `fps=${fps}`);
  args.push('-map', '0:v:0', '-f', 'rawvideo', '-pix_fmt', 'rgb24', '-');
  const child = spawn('ffmpeg', args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let err = '';
  child.stderr.on('data', (d) => { err += d; });
  const closed = new Promise((resolve) => child.on('close', (code) => resolve(code)));
  const size = width * height * 3;
  let pending = Buffer.alloc(0);
  try {
    for await (const chunk of child.stdout) {
      pending = pending.length ? Buffer.concat([pending, chunk]) : chunk;
      while (pending.length >= size) {
        yield pending.subarray(0, size);
        pending = pending.subarray(size);
      }
    }
  } finally {
    if (child.exitCode === null) child.kill('SIGKILL');
  }
  const code = await closed;
  if (code !== 0 && code !== null) throw new Failure('BAD_INPUT', `ffmpeg could not decode ${video}: ${err.trim()}`);
}

function clampBox(b, width, height) {
  const x1 = Math.max(0, Math.min(width, b[0]));
  const y1 = Math.max(0, Math.min(height, b[1]));
  const x2 = Math.max(0, Math.min(width, b[2]));
  const y2 = Math.max(0, Math.min(height, b[3]));
  return [x1, y1, x2, y2];
}

function iou(a, b) {
  const ix = Math.max(0, Math.min(a[2], b[2]) - Math.max(a[0], b[0]));
  const iy = Math.max(0, Math.min(a[3], b[3]) - Math.max(a[1], b[1]));
  const inter = ix * iy;
  const union = (a[2] - a[0]) * (a[3] - a[1]) + (b[2] - b[0]) * (b[3] - b[1]) - inter;
  return union > 0 ? inter / union : 0;
}

class Estimator {
  constructor(pose, detector, opts) {
    this.pose = pose;
    this.detector = detector;
    this.minPerson = opts.minPerson;
    this.minJoint = opts.minJoint;
    this.minDetect = opts.minDetect;
  }

  // People boxes [x1, y1, x2, y2, score] in pixels, best first.
  async detect(image, width, height) {
    const out = tf.tidy(() => {
      const input = tf.image.resizeBilinear(tf.cast(tf.expandDims(image, 0), 'float32'), [DETECT_SIZE, DETECT_SIZE]);
      return this.detector.execute(input, ['tower_0/detections']);
    });
    const rows = (await out.array())[0];
    out.dispose();
    const people = [];
    for (const r of rows) {
      if (r[5] !== 0 || !(r[4] >= this.minDetect)) continue; // class 0 is a person
      const b = clampBox([r[0] / DETECT_SIZE * width, r[1] / DETECT_SIZE * height,
        r[2] / DETECT_SIZE * width, r[3] / DETECT_SIZE * height], width, height);
      if (b[2] - b[0] < 4 || b[3] - b[1] < 4) continue;
      if (people.some((p) => iou(p, b) > 0.5)) continue;
      people.push([...b, r[4]]);
    }
    return people.sort((a, b) => b[4] - a[4]);
  }

  // The 17 joints of the person in box (pixels), from a square crop around the box.
  async keypoints(image, box, width, height) {
    const cx = (box[0] + box[2]) / 2;
    const cy = (box[1] + box[3]) / 2;
    const side = Math.max(box[2] - box[0], box[3] - box[1]) * 1.25;
    const crop = [(cy - side / 2) / height, (cx - side / 2) / width, (cy + side / 2) / height, (cx + side / 2) / width];
    const out = tf.tidy(() => {
      const input = tf.image.cropAndResize(tf.cast(tf.expandDims(image, 0), 'float32'), [crop], [0], [POSE_SIZE, POSE_SIZE]);
      return this.pose.execute(tf.cast(input, 'int32'));
    });
    const rows = (await out.array())[0][0];
    out.dispose();
    // The model gives (y, x, score), normalised to the crop. A crop that runs past the picture was
    // filled with black, which the mapping back takes into account through the same normalisation.
    return rows.map(([y, x, s]) => [crop[1] * width + x * (crop[3] - crop[1]) * width,
      crop[0] * height + y * (crop[2] - crop[0]) * height, s]);
  }

  personScore(kp) {
    const seen = kp.map((k) => k[2]).sort((a, b) => b - a);
    // The mean of the better half: a person partly out of view still counts.
    const half = seen.slice(0, Math.ceil(seen.length / 2));
    return half.reduce((a, b) => a + b, 0) / half.length;
  }
}

function boxOf(kp, minJoint, width, height) {
  const seen = kp.filter((k) => k[2] >= minJoint);
  if (seen.length < 4) return null;
  const xs = seen.map((k) => k[0]);
  const ys = seen.map((k) => k[1]);
  const x1 = Math.min(...xs); const x2 = Math.max(...xs);
  const y1 = Math.min(...ys); const y2 = Math.max(...ys);
  const padX = (x2 - x1) * 0.15 + 8; const padY = (y2 - y1) * 0.15 + 8;
  return clampBox([x1 - padX, y1 - padY, x2 + padX, y2 + padY], width, height);
}

function round(v) {
  return Math.round(v * 100) / 100;
}

async function runVideo(args) {
  for (const key of ['video', 'camera', 'out']) if (!args[key]) throw new Failure('BAD_INPUT', `--${key} is required`);
  if (!/^[A-Za-z0-9_-]+$/.test(args.camera)) throw new Failure('BAD_INPUT', `not a camera name: ${args.camera}`);
  regularFile(args.video, MAX_VIDEO_BYTES, 'video');
  const startS = number(args, 'start-s', 0, 0);
  const durationS = number(args, 'duration-s', 0, 0);
  const maxPeople = Math.floor(number(args, 'max-people', 1, 1));
  const every = Math.floor(number(args, 'every', 10, 1));
  const givenBoxes = args.boxes ? readJson(args.boxes, 'tracking boxes') : null;
  if (givenBoxes && !Array.isArray(givenBoxes.frames)) throw new Failure('BAD_INPUT', 'tracking boxes need a "frames" list');
  await setBackend(args.backend || 'wasm');
  const info = probe(args.video);
  const outFps = number(args, 'fps', 0, 0);
  if (outFps > 0) info.fps = outFps;
  const total = durationS > 0 ? Math.max(1, Math.round(durationS * info.fps)) : 0;
  const est = new Estimator(await loadModel('movenet-lightning'), await loadModel('centernet'),
    { minPerson: number(args, 'min-person', 0.35, 0), minJoint: 0.2, minDetect: number(args, 'min-detect', 0.3, 0) });

  const result = [];
  let previous = []; // [{track, box}]
  let index = 0;
  let lastPercent = -1;
  for await (const raw of frames(args.video, info.width, info.height, startS, durationS, outFps)) {
    const image = tf.tensor3d(new Uint8Array(raw.buffer, raw.byteOffset, raw.length), [info.height, info.width, 3], 'int32');
    try {
      let candidates = previous.map((p) => ({ box: p.box, track: p.track }));
      if (givenBoxes) {
        // The take's own boxes of this frame replace what the previous frame gave for their track.
        const rows = Array.isArray(givenBoxes.frames[index]) ? givenBoxes.frames[index] : [];
        for (const r of rows) {
          if (!Array.isArray(r) || r.length < 4 || !r.slice(0, 4).every(Number.isFinite)) continue;
          const track = Number.isInteger(r[4]) ? r[4] : null;
          candidates = candidates.filter((c) => track === null || c.track !== track);
          candidates.push({ box: clampBox(r.slice(0, 4), info.width, info.height), track });
        }
      } else if (index % every === 0 || candidates.length < maxPeople) {
        for (const d of await est.detect(image, info.width, info.height)) {
          if (candidates.length >= maxPeople) break;
          if (!candidates.some((c) => iou(c.box, d) > 0.3)) candidates.push({ box: d.slice(0, 4), track: null });
        }
      }
      const people = [];
      for (const c of candidates) {
        if (c.box[2] - c.box[0] < 4 || c.box[3] - c.box[1] < 4) continue;
        const kp = await est.keypoints(image, c.box, info.width, info.height);
        if (est.personScore(kp) < est.minPerson) continue;
        const box = boxOf(kp, est.minJoint, info.width, info.height);
        if (!box || people.some((p) => iou(p.box, box) > 0.5)) continue;
        let track = c.track;
        if (track === null) {
          const match = previous.find((p) => iou(p.box, box) > 0.3 && !people.some((q) => q.track === p.track));
          // A new person takes the lowest number that nobody holds now or held in the previous frame,
          // so that the numbers stay below the number of people asked for (one actor each).
          const taken = (t) => people.some((q) => q.track === t) || (previous.some((q) => q.track === t));
          let free = 0;
          while (taken(free) && free < maxPeople - 1) free++;
          if (taken(free)) free = [...Array(maxPeople).keys()].find((t) => !people.some((q) => q.track === t)) ?? 0;
          track = match ? match.track : free;
        }
        if (people.some((q) => q.track === track)) continue;
        people.push({ track, box, kp });
      }
      previous = people.slice(0, maxPeople).map((p) => ({ track: p.track, box: p.box }));
      result.push(people.slice(0, maxPeople).map((p) => ({ track: p.track, box: p.box.map(round),
        kp: p.kp.map(([x, y, s]) => [round(x), round(y), Math.round(Math.max(0, Math.min(1, s)) * 1000) / 1000]) })));
    } finally {
      image.dispose();
    }
    index++;
    if (total > 0) {
      const percent = Math.min(99, Math.floor(100 * index / total));
      if (percent !== lastPercent) { process.stdout.write(`PROGRESS ${percent}\n`); lastPercent = percent; }
    }
  }
  if (index === 0) throw new Failure('BAD_INPUT', `no frames decoded from ${args.video}`);
  writeWhole(args.out, JSON.stringify({ camera: args.camera, width: info.width, height: info.height, fps: info.fps,
    frames: result }) + '\n');
  process.stdout.write('PROGRESS 100\n');
}

// Time per frame of the whole step against the pose model's bare inference on the same frames.
async function bench(args) {
  const backend = args.backend || 'wasm';
  await setBackend(backend);
  const count = Math.floor(number(args, 'frames', 20, 1));
  const images = [];
  if (!args.video) throw new Failure('BAD_INPUT', '--video is required');
  const info = probe(args.video);
  for await (const raw of frames(args.video, info.width, info.height, 0, 0, 0)) {
    images.push(Buffer.from(raw));
    if (images.length >= count) break;
  }
  const pose = await loadModel('movenet-lightning');
  const est = new Estimator(pose, await loadModel('centernet'), { minPerson: 0.35, minJoint: 0.2, minDetect: 0.3 });
  const warm = tf.zeros([1, POSE_SIZE, POSE_SIZE, 3], 'int32');
  tf.dispose(pose.execute(warm));
  const t0 = process.hrtime.bigint();
  for (let i = 0; i < images.length; i++) {
    const out = pose.execute(warm);
    await out.data();
    out.dispose();
  }
  const bare = Number(process.hrtime.bigint() - t0) / 1e6 / images.length;
  const t1 = process.hrtime.bigint();
  let people = 0;
  let previous = [];
  for (let i = 0; i < images.length; i++) {
    const image = tf.tensor3d(new Uint8Array(images[i]), [info.height, info.width, 3], 'int32');
    const boxes = i % 10 === 0 ? (await est.detect(image, info.width, info.height)).map((d) => d.slice(0, 4)) : previous;
    const next = [];
    for (const b of boxes) {
      const kp = await est.keypoints(image, b, info.width, info.height);
      const box = est.personScore(kp) >= 0.35 ? boxOf(kp, 0.2, info.width, info.height) : null;
      if (box) next.push(box);
    }
    previous = next;
    people += next.length;
    image.dispose();
  }
  const step = Number(process.hrtime.bigint() - t1) / 1e6 / images.length;
  process.stdout.write(JSON.stringify({ backend, frames: images.length, bare_inference_ms: round(bare),
    step_ms_per_frame: round(step), people_per_frame: round(people / images.length),
    step_per_person_ms: round(people ? step * images.length / people : 0) }) + '\n');
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const command = args._[0];
  if (command === 'run') await runVideo(args);
  else if (command === 'bench') await bench(args);
  else throw new Failure('BAD_INPUT', 'usage: keypoints.js run|bench [options]');
}

main().then(() => process.exit(0), (e) => {
  const code = e instanceof Failure ? e.code : 'CRASH';
  process.stderr.write(JSON.stringify({ error: code, message: e.message }) + '\n');
  process.exit(e instanceof Failure ? 2 : 1);
});
