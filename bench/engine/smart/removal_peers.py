#!/usr/bin/python3
"""Object removal beside OpenCV on the same holes, in the same run, scored alike.

build/removal_bench writes each case's truth, input (hole in magenta), mask and our result into a
scratch folder (removal_cases.hpp holds the cases and the scores). OpenCV then fills exactly those
holes with inpaint Telea (radius 6) and xphoto FSR_FAST, and every result is scored the same way:
  error    mean absolute RGB error inside the hole against the true pixels (0..255)
  texture  mean luma gradient magnitude inside the hole over the truth's (1 keeps all of it)
  seam     mean RGB jump across the hole's border (the painted outline and the outline grown by
           one pixel) over the same measure on the truth (1 is no seam)
The machine is shared: every round runs ours, Telea and FSR_FAST once per case, alternating, and
the table gives medians; `uptime` is printed before and after.
With --sheet FILE, a contact sheet of every case (truth, input, ours, Telea, FSR_FAST, cropped
around the hole) is written as one PNG.
With --scene-sheet FILE, instead, the full-size scenes (BM_RemoveScene: objects brushed over on 12- to
20-megapixel photographs) are filled, and a sheet is written with, per scene, the input with
the brushed outline and our fill, both scaled down, then four crops of our fill at 100 %
(left top, left bottom, right middle and the middle of the bottom of the hole, where it meets
the trunk, the ground, the defocus and the twig), as JPEG.
Usage: /usr/bin/python3 bench/engine/smart/removal_peers.py [--program build/removal_bench]
       [--rounds 3] [--cases a,b] [--sheet docs/x.png] [--no-peers] [--json out.json]
       [--scene-sheet docs/y.jpg] [--held-out] [--no-fsr]
With --held-out, the sixteen random elliptic holes of BM_RemoveHeldOut are scored instead of the
cases (nothing is tuned on them); --no-fsr leaves out FSR_FAST, which takes seconds per hole.
"""
import argparse, json, os, statistics, subprocess, tempfile, time

import cv2
import numpy as np


def ours(program, folder, name, prefix='BM_RemovePatch'):
    env = dict(os.environ, VX_SMART_BENCH_DIR=folder)
    out = subprocess.run([program, '--benchmark_format=json', '--benchmark_min_time=0.001',
                          '--benchmark_min_warmup_time=0', '--benchmark_filter=^%s/%s(/|$)' % (prefix, name)],
                         env=env, check=True, capture_output=True, text=True)
    return json.loads(out.stdout)['benchmarks'][0]['real_time']


def case_names(program, prefix='BM_RemovePatch'):
    out = subprocess.run([program, '--benchmark_list_tests'], check=True, capture_output=True, text=True)
    return [l.split('/')[1] for l in out.stdout.split() if l.startswith(prefix + '/')]


def timed(fn):
    t = time.perf_counter()
    r = fn()
    return (time.perf_counter() - t) * 1e3, r


def luma(bgr):
    return 0.2126 * bgr[:, :, 2].astype(np.float64) + 0.7152 * bgr[:, :, 1] + 0.0722 * bgr[:, :, 0]


def texture(bgr, hole):
    l = luma(bgr)
    gx = np.zeros_like(l); gy = np.zeros_like(l)
    gx[1:-1, 1:-1] = (l[1:-1, 2:] - l[1:-1, :-2]) / 2
    gy[1:-1, 1:-1] = (l[2:, 1:-1] - l[:-2, 1:-1]) / 2
    inner = hole.copy(); inner[0, :] = inner[-1, :] = inner[:, 0] = inner[:, -1] = False
    return float(np.sqrt(gx * gx + gy * gy)[inner].mean())


def seam(bgr, hole):
    grown = cv2.dilate(hole.astype(np.uint8), np.ones((3, 3), np.uint8)) > 0
    img = bgr.astype(np.float64)
    total, count = 0.0, 0
    for a, b, ma, mb, ga, gb in ((img[:, 1:], img[:, :-1], hole[:, 1:], hole[:, :-1], grown[:, 1:], grown[:, :-1]),
                                 (img[1:], img[:-1], hole[1:], hole[:-1], grown[1:], grown[:-1])):
        sel = (ma != mb) | (ga != gb)
        total += float(np.abs(a - b)[sel].sum()); count += int(sel.sum()) * 3
    return total / max(count, 1)


def scores(img, truth, hole, base_texture, base_seam):
    err = float(np.abs(img.astype(np.float64) - truth)[hole].mean())
    return err, texture(img, hole) / base_texture, seam(img, hole) / base_seam


CELL_W, CELL_H = 190, 140  # one picture of the contact sheet


def crop_box(hole, shape):
    ys, xs = np.nonzero(hole)
    y0, y1, x0, x1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
    m = max(int(0.25 * max(y1 - y0, x1 - x0)), 12)
    return max(y0 - m, 0), min(y1 + m, shape[0]), max(x0 - m, 0), min(x1 + m, shape[1])


SCENE_H, CROP = 360, 360  # scene rows: overviews SCENE_H high, crops CROP x CROP at 100 %


def scene_sheet(program, path):
    folder = tempfile.mkdtemp(prefix='vx-scenes-')
    env = dict(os.environ, VX_SMART_BENCH_DIR=folder)
    out = subprocess.run([program, '--benchmark_format=json', '--benchmark_filter=^BM_RemoveScene/'],
                         env=env, check=True, capture_output=True, text=True)
    rows = []
    for b in json.loads(out.stdout)['benchmarks']:
        name = b['name'].split('/')[1]
        if b.get('error_occurred'):
            print('scene %s: left out (%s)' % (name, b.get('error_message', '')))
            continue
        extra = ''.join(', %s %.2f' % (k, b[k]) for k in ('error', 'texture', 'seam') if k in b)
        print('scene %s: %.0f ms, %.1f MP, hole %.0f kpx%s' % (name, b['real_time'], b['megapixels'], b['hole_kpx'], extra))
        src = cv2.imread(os.path.join(folder, 'sc_%s_input.png' % name))
        mine = cv2.imread(os.path.join(folder, 'sc_%s_ours.png' % name))
        hole = cv2.imread(os.path.join(folder, 'sc_%s_mask.png' % name), 0) >= 128
        y0, y1, x0, x1 = crop_box(hole, src.shape)
        outlined = src.copy()
        contours, _ = cv2.findContours(hole.astype(np.uint8), cv2.RETR_EXTERNAL, cv2.CHAIN_APPROX_NONE)
        cv2.drawContours(outlined, contours, -1, (255, 0, 255), max(src.shape[1] // 1500, 1))
        cells = []
        for im in (outlined, mine):
            c = im[y0:y1, x0:x1]
            s_ = SCENE_H / c.shape[0]
            cells.append(cv2.resize(c, (max(int(c.shape[1] * s_), 1), SCENE_H), interpolation=cv2.INTER_AREA))
        ys, xs = np.nonzero(hole)
        hy0, hy1, hx0, hx1 = ys.min(), ys.max() + 1, xs.min(), xs.max() + 1
        for fx, fy in ((0.25, 0.25), (0.25, 0.75), (0.75, 0.5), (0.55, 0.8)):
            cx = int(hx0 + fx * (hx1 - hx0)) - CROP // 2
            cy = int(hy0 + fy * (hy1 - hy0)) - CROP // 2
            cx = min(max(cx, 0), mine.shape[1] - CROP)
            cy = min(max(cy, 0), mine.shape[0] - CROP)
            cells.append(mine[cy:cy + CROP, cx:cx + CROP])
        label = np.full((SCENE_H, 110, 3), 255, np.uint8)
        cv2.putText(label, name, (4, SCENE_H // 2), cv2.FONT_HERSHEY_SIMPLEX, 0.45, (0, 0, 0), 1, cv2.LINE_AA)
        row = [label]
        for c in cells:
            row += [c, np.full((SCENE_H, 4, 3), 255, np.uint8)]
        rows.append(np.hstack(row))
    wmax = max(r.shape[1] for r in rows)
    rows = [np.pad(r, ((0, 6), (0, wmax - r.shape[1]), (0, 0)), constant_values=255) for r in rows]
    cv2.imwrite(path, np.vstack(rows), [cv2.IMWRITE_JPEG_QUALITY, 88])
    print('scene sheet:', path, os.path.getsize(path), 'bytes; folder:', folder)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--program', default='build/removal_bench')
    ap.add_argument('--rounds', type=int, default=3)
    ap.add_argument('--cases', default='')
    ap.add_argument('--sheet', default='')
    ap.add_argument('--no-peers', action='store_true')
    ap.add_argument('--json', default='')
    ap.add_argument('--scene-sheet', default='')
    ap.add_argument('--held-out', action='store_true')
    ap.add_argument('--no-fsr', action='store_true')
    a = ap.parse_args()
    if a.scene_sheet:
        scene_sheet(a.program, a.scene_sheet)
        return
    cv2.setNumThreads(os.cpu_count())
    folder = tempfile.mkdtemp(prefix='vx-removal-')
    prefix = 'BM_RemoveHeldOut' if a.held_out else 'BM_RemovePatch'
    names = a.cases.split(',') if a.cases else case_names(a.program, prefix)
    print('load before:', subprocess.run(['uptime'], capture_output=True, text=True).stdout.strip())
    t = {n: {'ours': [], 'telea': [], 'fsr': []} for n in names}
    results = {}
    for r in range(a.rounds):
        for name in names:
            t[name]['ours'].append(ours(a.program, folder, name, prefix))
            if a.no_peers:
                continue
            src = cv2.imread(os.path.join(folder, 'rm_%s_input.png' % name))
            hole = cv2.imread(os.path.join(folder, 'rm_%s_mask.png' % name), 0) >= 128
            m8 = hole.astype(np.uint8) * 255
            ms, telea = timed(lambda: cv2.inpaint(src, m8, 6, cv2.INPAINT_TELEA))
            t[name]['telea'].append(ms)

            def fsr():
                dst = np.zeros_like(src)
                cv2.xphoto.inpaint(src, (~hole).astype(np.uint8), dst, cv2.xphoto.INPAINT_FSR_FAST)
                return dst
            ms, fsr_img = (0.0, src.copy()) if a.no_fsr else timed(fsr)
            t[name]['fsr'].append(ms)
            if r == 0:
                results[name] = {'telea': telea, 'fsr': fsr_img}
                cv2.imwrite(os.path.join(folder, 'rm_%s_telea.png' % name), telea)
                cv2.imwrite(os.path.join(folder, 'rm_%s_fsr.png' % name), fsr_img)
    print('load after:', subprocess.run(['uptime'], capture_output=True, text=True).stdout.strip())
    head = '| case | what | ours ms | Telea ms | FSR ms | error ours | Telea | FSR | ours/Telea | texture ours (Telea, FSR) | seam ours (Telea, FSR) |'
    print(head); print('|' + '---|' * (head.count('|') - 1))
    summary, tiles = {}, []
    for name in names:
        truth = cv2.imread(os.path.join(folder, 'rm_%s_truth.png' % name))
        src = cv2.imread(os.path.join(folder, 'rm_%s_input.png' % name))
        hole = cv2.imread(os.path.join(folder, 'rm_%s_mask.png' % name), 0) >= 128
        mine = cv2.imread(os.path.join(folder, 'rm_%s_ours.png' % name))
        bt, bs = texture(truth, hole), seam(truth, hole)
        row = {'ours': scores(mine, truth, hole, bt, bs), 'ms': {k: statistics.median(v) if v else float('nan')
                                                                for k, v in t[name].items()}}
        imgs = [truth, src, mine]
        if name in results:
            for k in ('telea', 'fsr'):
                row[k] = scores(results[name][k], truth, hole, bt, bs)
                imgs.append(results[name][k])
        summary[name] = row
        nan3 = (float('nan'),) * 3
        te, fs = row.get('telea', nan3), row.get('fsr', nan3)
        o = row['ours']
        print('| %s | %s | %.0f | %.0f | %.0f | %.1f | %.1f | %.1f | %.2f | %.2f (%.2f, %.2f) | %.2f (%.2f, %.2f) |' % (
            name, '', row['ms']['ours'], row['ms']['telea'], row['ms']['fsr'], o[0], te[0], fs[0], o[0] / te[0],
            o[1], te[1], fs[1], o[2], te[2], fs[2]))
        if a.sheet:
            y0, y1, x0, x1 = crop_box(hole, truth.shape)
            row_img = np.full((CELL_H + 8, 130 + (CELL_W + 4) * 5, 3), 255, np.uint8)
            cv2.putText(row_img, name, (4, 4 + CELL_H // 2), cv2.FONT_HERSHEY_SIMPLEX, 0.4, (0, 0, 0), 1, cv2.LINE_AA)
            for i, im in enumerate(imgs):
                c = im[y0:y1, x0:x1]
                s_ = min(CELL_W / c.shape[1], CELL_H / c.shape[0])
                c = cv2.resize(c, (max(int(c.shape[1] * s_), 1), max(int(c.shape[0] * s_), 1)), interpolation=cv2.INTER_AREA)
                ox = 130 + i * (CELL_W + 4) + (CELL_W - c.shape[1]) // 2
                oy = 4 + (CELL_H - c.shape[0]) // 2
                row_img[oy:oy + c.shape[0], ox:ox + c.shape[1]] = c
            tiles.append(row_img)
    if not a.no_peers:
        for k in ('telea',) if a.no_fsr else ('telea', 'fsr'):
            mean_ours = statistics.mean(summary[n]['ours'][0] for n in names)
            mean_peer = statistics.mean(summary[n][k][0] for n in names)
            print('mean error: ours %.2f, %s %.2f' % (mean_ours, k, mean_peer))
    if a.sheet and tiles:
        wmax = max(x.shape[1] for x in tiles)
        header = np.full((22, wmax, 3), 255, np.uint8)
        for i, label in enumerate(('truth', 'input', 'ours', 'Telea', 'FSR_FAST')):
            cv2.putText(header, label, (134 + i * (CELL_W + 4), 16), cv2.FONT_HERSHEY_SIMPLEX, 0.45, (0, 0, 0), 1,
                        cv2.LINE_AA)
        rows = [header] + [np.pad(x, ((0, 0), (0, wmax - x.shape[1]), (0, 0)), constant_values=255) for x in tiles]
        cv2.imwrite(a.sheet, np.vstack(rows), [cv2.IMWRITE_PNG_COMPRESSION, 9])
        print('sheet:', a.sheet, os.path.getsize(a.sheet), 'bytes')
    if a.json:
        json.dump(summary, open(a.json, 'w'), indent=1)
    print('folder:', folder)


if __name__ == '__main__':
    main()
