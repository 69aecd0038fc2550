#!/usr/bin/python3
"""Speed and quality of the smart tools beside OpenCV, on the same pictures in the same run.

Runs build/grabcut_bench and build/removal_bench (which write their fixtures and our results into
a scratch folder), then OpenCV's grabCut (same box, 5 iterations), inpaint Telea (radius 6, as our
fast fill) and xphoto FSR_FAST on those pictures, scores every result alike and prints markdown:
intersection-over-union with the reference masks; for the removals the mean absolute error inside
the hole (0..255) and the texture kept (mean gradient magnitude inside the hole against the true
pixels'). Usage: bench/engine/smart/smart_peers.py [build dir]
"""
import json, os, statistics, subprocess, sys, tempfile, time

import cv2
import numpy as np

BUILD = sys.argv[1] if len(sys.argv) > 1 else 'build'
RUNS = 5


def ours(program, folder):
    env = dict(os.environ, VX_SMART_BENCH_DIR=folder)
    out = subprocess.run([os.path.join(BUILD, program), '--benchmark_format=json', '--benchmark_repetitions=%d' % RUNS,
                          '--benchmark_report_aggregates_only=true'], env=env, check=True, capture_output=True, text=True)
    rows = {}
    for b in json.loads(out.stdout)['benchmarks']:
        if b.get('aggregate_name') == 'median':
            rows[b['run_name'].split('/real_time')[0]] = b['real_time']
    return rows


def timed(fn):
    fn()
    ts = []
    for _ in range(RUNS):
        t = time.perf_counter()
        fn()
        ts.append((time.perf_counter() - t) * 1e3)
    return statistics.median(ts)


def iou(mask, truth):
    return float((mask & truth).sum() / max((mask | truth).sum(), 1))


def texture(bgr, hole):
    l = 0.2126 * bgr[:, :, 2].astype(np.float64) + 0.7152 * bgr[:, :, 1] + 0.0722 * bgr[:, :, 0]
    gx = np.zeros_like(l); gy = np.zeros_like(l)
    gx[1:-1, 1:-1] = (l[1:-1, 2:] - l[1:-1, :-2]) / 2
    gy[1:-1, 1:-1] = (l[2:, 1:-1] - l[:-2, 1:-1]) / 2
    inner = hole.copy(); inner[0, :] = inner[-1, :] = inner[:, 0] = inner[:, -1] = False
    return float(np.sqrt(gx * gx + gy * gy)[inner].mean())


def main():
    folder = tempfile.mkdtemp(prefix='vx-smart-')
    cut_ms = ours('grabcut_bench', folder)
    hole_ms = ours('removal_bench', folder)
    cv2.setNumThreads(os.cpu_count())

    print('| cut-out, 360 px, 5 iterations | ours ms | OpenCV grabCut ms | ours IoU | OpenCV IoU |')
    print('|---|---|---|---|---|')
    for name in ('plain', 'textured', 'thin', 'flower'):
        img = cv2.imread(os.path.join(folder, 'cut_%s_picture.png' % name)) if name != 'flower' else None
        if name == 'flower':
            img = cv2.resize(cv2.imread('assets/samples/flower.jpg'), (360, 270), interpolation=cv2.INTER_LINEAR)
            rect, truth = (14, 11, 331, 248), None
        else:
            truth = cv2.imread(os.path.join(folder, 'cut_%s_truth.png' % name), 0) >= 128
            ys, xs = np.nonzero(truth)
            y0 = max(int(ys.min()) - 10, 0)
            rect = (int(xs.min()) - 10, y0, int(xs.max() + 1 - xs.min()) + 20, min(int(ys.max()) + 11, 270) - y0)
        state = {}

        def cut():
            mask = np.zeros(img.shape[:2], np.uint8)
            cv2.grabCut(img, mask, rect, np.zeros((1, 65)), np.zeros((1, 65)), 5, cv2.GC_INIT_WITH_RECT)
            state['mask'] = (mask == 1) | (mask == 3)
        ms = timed(cut)
        mine = cv2.imread(os.path.join(folder, 'cut_%s_ours.png' % name), 0) >= 128
        scores = ('%.4f' % iou(mine, truth), '%.4f' % iou(state['mask'], truth)) if truth is not None else ('', '')
        print('| %s | %.0f | %.0f | %s | %s |' % (name, cut_ms['BM_GrabCut360/' + name], ms, *scores))

    print()
    print('| removal, 3 % hole in 1 MP | method | ms | mean error | texture kept |')
    print('|---|---|---|---|---|')
    for name in ('forest', 'beach', 'city'):
        truth = cv2.imread(os.path.join(folder, 'hole_%s_truth.png' % name))
        if truth is None:
            continue
        src = cv2.imread(os.path.join(folder, 'hole_%s_input.png' % name))
        hole = cv2.imread(os.path.join(folder, 'hole_%s_mask.png' % name), 0) >= 128
        base = texture(truth, hole)
        results = [('ours, patch search', hole_ms['BM_RemovePatch1MP/' + name],
                    cv2.imread(os.path.join(folder, 'hole_%s_patch.png' % name))),
                   ('ours, fast fill r=6', hole_ms['BM_RemoveFast1MP/' + name],
                    cv2.imread(os.path.join(folder, 'hole_%s_fast.png' % name)))]
        m8 = hole.astype(np.uint8) * 255
        state = {}
        ms = timed(lambda: state.__setitem__('telea', cv2.inpaint(src, m8, 6, cv2.INPAINT_TELEA)))
        results.append(('OpenCV Telea r=6', ms, state['telea']))
        if hasattr(cv2, 'xphoto'):
            valid = (~hole).astype(np.uint8)
            dst = np.zeros_like(src)
            ms = timed(lambda: cv2.xphoto.inpaint(src, valid, dst, cv2.xphoto.INPAINT_FSR_FAST))
            results.append(('OpenCV FSR_FAST', ms, dst.copy()))
        for method, t, img in results:
            err = float(np.abs(img.astype(np.float64) - truth)[hole].mean())
            print('| %s | %s | %.0f | %.1f | %.2f |' % (name, method, t, err, texture(img, hole) / base))


if __name__ == '__main__':
    main()
