#!/usr/bin/python3
"""Save as JPEG q92, Lanczos3 reduction to 1080 px and blur at sigma 4 beside their peers.

Times each operation on the shared photograph (bench/engine/photo_fixture.hpp) alternating ours and
the peer over several rounds, and prints the median of each side and the median of the per-round
ratios (ours / peer; at or below 1.0 means we are as fast or faster) as markdown:
  - export_image JPEG q92 (flatten on white, encode, atomic write) vs OpenCV imencode q92 of the
    same pixels in memory;
  - resize_image Lanczos3 to 1080 px wide vs `vips resize` (kernel lanczos3, gap 0), both in
    build/resample_bench (libvips-dev);
  - blur sigma 4 vs OpenCV GaussianBlur sigma 4 of the same RGBA pixels (python3-opencv).
Every process runs with THP-backed malloc (GLIBC_TUNABLES=glibc.malloc.hugetlb=1), as the shared
peer baseline does. The machine is shared: run it when `uptime` shows little load.
Usage: bench/engine/speed_peers.py [build dir] [--rounds N] [--only TEXT]
"""
import argparse, json, os, statistics, subprocess, sys, time

TUNABLE = 'glibc.malloc.hugetlb=1'
if os.environ.get('GLIBC_TUNABLES') != TUNABLE:
    os.execve(sys.executable, [sys.executable] + sys.argv, dict(os.environ, GLIBC_TUNABLES=TUNABLE))

import cv2
import numpy as np

PHOTO = os.environ.get('VX_BENCH_PHOTO') or '/usr/share/backgrounds/Kleiber_by_Lukas_Baubkus.jpg'
REPS = 5


def ours(build, program, name):
    """Median wall time (ms) of REPS repetitions of one benchmark of a build/*_bench program."""
    out = subprocess.run([os.path.join(build, program), '--benchmark_filter=^%s/' % name, '--benchmark_format=json',
                          '--benchmark_repetitions=%d' % REPS, '--benchmark_report_aggregates_only=true'],
                         check=True, capture_output=True, text=True)
    for b in json.loads(out.stdout)['benchmarks']:
        if b.get('aggregate_name') == 'median':
            if b.get('error_occurred'):
                sys.exit('%s: %s' % (name, b.get('error_message')))
            return b['real_time']
    sys.exit('%s: no such benchmark in %s' % (name, program))


def timed(fn):
    fn()  # warm-up
    ts = []
    for _ in range(REPS):
        t = time.perf_counter()
        fn()
        ts.append((time.perf_counter() - t) * 1e3)
    return statistics.median(ts)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build', nargs='?', default='build')
    ap.add_argument('--rounds', type=int, default=7)
    ap.add_argument('--only', default='', help='run only the operations whose title contains this text')
    args = ap.parse_args()
    if not os.path.exists(PHOTO):
        sys.exit('%s is missing (Debian package lomiri-wallpapers-20.04)' % PHOTO)
    cv2.setNumThreads(os.cpu_count())
    bgr = cv2.imread(PHOTO, cv2.IMREAD_COLOR)
    bgra = cv2.cvtColor(bgr, cv2.COLOR_BGR2BGRA)
    blurred = np.zeros_like(bgra)
    cases = [
        ('Save to device, JPEG q92', ('codec_bench', 'BM_ExportPhotoJpegQ92'), 'OpenCV imencode q92',
         lambda: timed(lambda: cv2.imencode('.jpg', bgr, [cv2.IMWRITE_JPEG_QUALITY, 92]))),
        ('Lanczos3 to 1080 px wide', ('resample_bench', 'BM_Lanczos3Photo_to_1080'), 'vips resize lanczos3',
         lambda: ours(args.build, 'resample_bench', 'BM_VipsLanczos3Photo_to_1080')),
        ('blur sigma 4', ('blur_bench', 'BM_BlurPhoto/4'), 'OpenCV GaussianBlur',
         lambda: timed(lambda: cv2.GaussianBlur(bgra, (0, 0), 4, dst=blurred))),
    ]
    h, w = bgr.shape[:2]
    print('%s, %d x %d (%.1f MP), %d rounds of ours then the peer, medians of %d runs each; load %.1f' % (
        os.path.basename(PHOTO), w, h, w * h / 1e6, args.rounds, REPS, os.getloadavg()[0]))
    print()
    print('| operation | ours ms | peer | peer ms | ratio (median of rounds) | ratio range |')
    print('|---|---|---|---|---|---|')
    for title, (program, name), peer_name, peer in cases:
        if args.only and args.only.lower() not in title.lower():
            continue
        mine, theirs, ratios = [], [], []
        for _ in range(args.rounds):
            a = ours(args.build, program, name)
            b = peer()
            mine.append(a)
            theirs.append(b)
            ratios.append(a / b)
        print('| %s | %.1f | %s | %.1f | %.2f | %.2f–%.2f |' % (
            title, statistics.median(mine), peer_name, statistics.median(theirs), statistics.median(ratios),
            min(ratios), max(ratios)), flush=True)


if __name__ == '__main__':
    main()
