#!/usr/bin/env python3
"""Draws each case with libass (Debian's ffmpeg, `subtitles` filter, as a black
box) and with the program's renderer (subrender), on the same plain background
with the same fonts, and says for each case whether the measures agree.

  compare.py --subrender 'CMD...' --fonts DIR [--work DIR] [--only TEXT] [--verbose]

CMD runs subrender (under Wine here); DIR holds the fonts both sides use.
Prints one row per case and a last line "N of M cases agree".
"""
import argparse
import math
import os
import shlex
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # no cache folder beside the tool's modules
import cases as table  # noqa: E402
import ink  # noqa: E402

TOLERANCE = {
    'pos_px': 4, 'pos_part': 0.08,      # centroid: px, or that part of the box's size
    'size_part': 0.10, 'size_px': 2,    # box width and height
    'angle_deg': 4, 'elongated': 2.5,   # angles only count for ink longer than wide
    'colour': 24,                       # per channel
    'motion_px': 4, 'motion_part': 0.10,
    'weight_part': 0.15,
}


def render_libass(script_path, at_ms, out, fonts):
    seconds = at_ms / 1000
    hexcolour = '0x%02X%02X%02X' % table.BACKGROUND
    filt = (f"format=bgra,subtitles=filename='{script_path}':fontsdir='{fonts}'")
    subprocess.run(['ffmpeg', '-hide_banner', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i',
                    f'color=c={hexcolour}:s={table.WIDTH}x{table.HEIGHT}:r=25:d={seconds + 0.2}',
                    '-vf', filt, '-ss', f'{seconds}', '-frames:v', '1', '-pix_fmt', 'bgra', out],
                   check=True)


def render_ours(command, script_path, at_ms, out):
    background = '%02X%02X%02X' % table.BACKGROUND
    result = subprocess.run(command + [script_path, '--at', str(at_ms), '--size',
                                       f'{table.WIDTH}x{table.HEIGHT}', '--background',
                                       background, '--out', out],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if result.returncode != 0:
        raise RuntimeError(f'subrender failed: {result.stderr.strip()}')


def close(a, b, part, px):
    return abs(a - b) <= max(px, part * abs(b))


def colours_agree(a, b):
    if a is None or b is None:
        return a == b
    return all(abs(x - y) <= TOLERANCE['colour'] for x, y in zip(a, b))


def verdicts(c, ours, theirs):
    """{check: (agrees, detail)} for a case's measures at its times."""
    out = {}
    o, t = ours[0], theirs[0]
    if o is None or t is None:
        both = o is None and t is None
        return {'ink': (both, f"ours {'none' if o is None else 'some'}, "
                              f"libass {'none' if t is None else 'some'}")}
    for check in c['checks']:
        if check == 'pos':
            dx = o['centre'][0] - t['centre'][0]
            dy = o['centre'][1] - t['centre'][1]
            ok = (abs(dx) <= max(TOLERANCE['pos_px'], TOLERANCE['pos_part'] * t['width']) and
                  abs(dy) <= max(TOLERANCE['pos_px'], TOLERANCE['pos_part'] * t['height']))
            out[check] = (ok, f'centre off by ({dx:+.1f}, {dy:+.1f})')
        elif check == 'size':
            ok = (close(o['width'], t['width'], TOLERANCE['size_part'], TOLERANCE['size_px']) and
                  close(o['height'], t['height'], TOLERANCE['size_part'], TOLERANCE['size_px']))
            out[check] = (ok, f"{o['width']}x{o['height']} vs {t['width']}x{t['height']}")
        elif check == 'angle':
            if t['elongation'] < TOLERANCE['elongated']:
                out[check] = (True, 'ink too round to have an angle')
                continue
            d = (o['angle'] - t['angle'] + 90) % 180 - 90
            out[check] = (abs(d) <= TOLERANCE['angle_deg'],
                          f"{o['angle']:.1f} vs {t['angle']:.1f} deg")
        elif check == 'colour':
            out[check] = (colours_agree(o['colour'], t['colour']),
                          f"{o['colour']} vs {t['colour']}")
        elif check == 'karaoke':
            ok = (colours_agree(o['left_colour'], t['left_colour']) and
                  colours_agree(o['right_colour'], t['right_colour']))
            out[check] = (ok, f"{o['left_colour']}|{o['right_colour']} vs "
                              f"{t['left_colour']}|{t['right_colour']}")
        elif check == 'weight':
            out[check] = (close(o['weight'], t['weight'], TOLERANCE['weight_part'], 0),
                          f"{o['weight']} vs {t['weight']}")
        elif check == 'motion':
            if ours[1] is None or theirs[1] is None:
                out[check] = (False, 'no ink at the second time')
                continue
            mo = [ours[1]['centre'][i] - o['centre'][i] for i in range(2)]
            mt = [theirs[1]['centre'][i] - t['centre'][i] for i in range(2)]
            off = math.dist(mo, mt)
            ok = off <= max(TOLERANCE['motion_px'], TOLERANCE['motion_part'] * math.hypot(*mt))
            out[check] = (ok, f'moved ({mo[0]:+.0f}, {mo[1]:+.0f}) vs ({mt[0]:+.0f}, {mt[1]:+.0f})')
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--subrender', required=True, help='command that runs subrender')
    parser.add_argument('--fonts', required=True, help='folder of the fonts both sides use')
    parser.add_argument('--work', help='keep the scripts and pictures in this folder')
    parser.add_argument('--only', default='', help='cases whose name contains this')
    parser.add_argument('--verbose', action='store_true', help='details of agreeing cases too')
    args = parser.parse_args()
    command = shlex.split(args.subrender)
    if args.work:
        os.makedirs(args.work, exist_ok=True)
        return run(args, command, args.work)
    with tempfile.TemporaryDirectory(prefix='libass-compare-') as work:
        return run(args, command, work)


def run(args, command, work):
    agreed = total = 0
    for number, c in enumerate(table.CASES):
        if args.only not in c['name']:
            continue
        total += 1
        base = os.path.join(work, f'{number:02d}')
        script_path = base + '.ass'
        with open(script_path, 'w', encoding='utf-8') as f:
            f.write(table.script(c))
        ours, theirs = [], []
        try:
            for at in c['times']:
                render_libass(script_path, at, f'{base}-{at}-libass.bmp', args.fonts)
                render_ours(command, script_path, at, f'{base}-{at}-ours.bmp')
                theirs.append(ink.measure(f'{base}-{at}-libass.bmp', table.BACKGROUND))
                ours.append(ink.measure(f'{base}-{at}-ours.bmp', table.BACKGROUND))
            results = verdicts(c, ours, theirs)
        except (RuntimeError, subprocess.CalledProcessError, ValueError) as error:
            results = {'run': (False, str(error))}
        ok = all(agrees for agrees, _ in results.values())
        agreed += ok
        failing = [k for k, (agrees, _) in results.items() if not agrees]
        print(f"{'agree   ' if ok else 'DIFFER  '} {c['name']:<28} "
              f"{'' if ok else 'on ' + ', '.join(failing)}")
        if not ok or args.verbose:
            for check, (agrees, detail) in results.items():
                print(f"           {check:<8} {'ok ' if agrees else 'no '} {detail}")
        sys.stdout.flush()
    print(f'{agreed} of {total} cases agree' + (f' (pictures in {work})' if args.work else ''))
    return 0


if __name__ == '__main__':
    sys.exit(main())
