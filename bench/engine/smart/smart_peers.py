#!/usr/bin/python3
"""Speed and quality of the cut-out beside OpenCV, on the same pictures in the same run.

build/grabcut_bench writes its fixtures and our results into a scratch folder; OpenCV then runs
grabCut (same box, 5 iterations) on exactly those pictures, and both are scored alike by
intersection-over-union with the reference masks. The machine is shared, so timings alternate:
every round runs ours once and the peer once on each picture, and the table gives the medians and
the median of the per-round ratios. The removal has its own script, removal_peers.py.
Usage: /usr/bin/python3 bench/engine/smart/smart_peers.py [build dir] [rounds]
"""
import json, os, statistics, subprocess, sys, tempfile, time

import cv2
import numpy as np

BUILD = sys.argv[1] if len(sys.argv) > 1 else 'build'
ROUNDS = int(sys.argv[2]) if len(sys.argv) > 2 else 7
CUTS = ('plain', 'textured', 'thin', 'flower')


def ours(program, folder, pattern):
    """One timed run of each benchmark matching pattern: {name: ms}."""
    env = dict(os.environ, VX_SMART_BENCH_DIR=folder)
    out = subprocess.run([os.path.join(BUILD, program), '--benchmark_format=json', '--benchmark_min_time=0.001', '--benchmark_min_warmup_time=0.001',
                          '--benchmark_filter=' + pattern], env=env, check=True, capture_output=True, text=True)
    return {b['run_name'].split('/real_time')[0]: b['real_time'] for b in json.loads(out.stdout)['benchmarks']}


def once(fn):
    t = time.perf_counter()
    fn()
    return (time.perf_counter() - t) * 1e3


def iou(mask, truth):
    return float((mask & truth).sum() / max((mask | truth).sum(), 1))


def texture(bgr, hole):
    l = 0.2126 * bgr[:, :, 2].astype(np.float64) + 0.7152 * bgr[:, :, 1] + 0.0722 * bgr[:, :, 0]
    gx = np.zeros_like(l); gy = np.zeros_like(l)
    gx[1:-1, 1:-1] = (l[1:-1, 2:] - l[1:-1, :-2]) / 2
    gy[1:-1, 1:-1] = (l[2:, 1:-1] - l[:-2, 1:-1]) / 2
    inner = hole.copy(); inner[0, :] = inner[-1, :] = inner[:, 0] = inner[:, -1] = False
    return float(np.sqrt(gx * gx + gy * gy)[inner].mean())


def rect_of(truth):
    ys, xs = np.nonzero(truth)
    y0 = max(int(ys.min()) - 10, 0)
    return (int(xs.min()) - 10, y0, int(xs.max() + 1 - xs.min()) + 20, min(int(ys.max()) + 11, truth.shape[0]) - y0)


def cut_table(folder):
    ours('grabcut_bench', folder, '.')  # writes the fixtures
    scenes = {}
    for name in CUTS:
        img = cv2.imread(os.path.join(folder, 'cut_%s_picture.png' % name))
        if name == 'flower':
            truth, rect = None, (14, 11, 331, 248)  # the canvas inset by 4 %, as Remove BG sets it
        else:
            truth = cv2.imread(os.path.join(folder, 'cut_%s_truth.png' % name), 0) >= 128
            rect = rect_of(truth)
        scenes[name] = (img, truth, rect)
    cv_mask = {}

    def cut(name):
        img, _, rect = scenes[name]
        mask = np.zeros(img.shape[:2], np.uint8)
        cv2.grabCut(img, mask, rect, np.zeros((1, 65)), np.zeros((1, 65)), 5, cv2.GC_INIT_WITH_RECT)
        cv_mask[name] = (mask == 1) | (mask == 3)

    times = {n: ([], [], []) for n in CUTS}
    cv_iou = {n: [] for n in CUTS}  # OpenCV seeds its clustering from a generator shared across calls
    for _ in range(ROUNDS):
        for name in CUTS:
            mine = ours('grabcut_bench', folder, '^BM_GrabCut360/%s/' % name)['BM_GrabCut360/' + name]
            peer = once(lambda: cut(name))
            times[name][0].append(mine); times[name][1].append(peer); times[name][2].append(mine / peer)
            if scenes[name][1] is not None:
                cv_iou[name].append(iou(cv_mask[name], scenes[name][1]))
    print('| cut-out, 360 px, 5 iterations | ours ms | OpenCV grabCut ms | ours / OpenCV | ours IoU | OpenCV IoU, median (range) |')
    print('|---|---|---|---|---|---|')
    for name in CUTS:
        img, truth, _ = scenes[name]
        mine = cv2.imread(os.path.join(folder, 'cut_%s_ours.png' % name), 0) >= 128
        scores = ('%.3f' % iou(mine, truth), '%.3f (%.3f-%.3f)' % (statistics.median(cv_iou[name]), min(cv_iou[name]),
                                                                   max(cv_iou[name]))) if truth is not None else \
            ('(no reference; agreement with OpenCV %.3f)' % iou(mine, cv_mask[name]), '')
        t = times[name]
        print('| %s | %.0f | %.0f | %.2f | %s | %s |' % (name, statistics.median(t[0]), statistics.median(t[1]),
                                                        statistics.median(t[2]), *scores))


def main():
    folder = tempfile.mkdtemp(prefix='vx-smart-')
    cv2.setNumThreads(os.cpu_count())
    cut_table(folder)


if __name__ == '__main__':
    main()
