#!/usr/bin/env bash
# Regenerates the bundled sample in samples/: a 12 s H.264/AAC clip and its Russian
# subtitles, in UTF-8 (sample.srt) and in Windows-1251 (sample-cp1251.srt).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../samples"
ffmpeg -loglevel error -y \
  -f lavfi -i "testsrc2=size=640x360:rate=25:duration=12" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=12" \
  -c:v libx264 -preset veryslow -crf 30 -pix_fmt yuv420p -g 50 \
  -c:a aac -b:a 48k -shortest -movflags +faststart sample.mp4
cat > sample.srt <<'SRT'
1
00:00:00,500 --> 00:00:04,000
Привет! Это пример субтитров.

2
00:00:04,500 --> 00:00:08,000
Субтитры рисуются прямо в кадре,
<i>поверх видео</i>.

3
00:00:08,500 --> 00:00:11,500
Съешь же ещё этих мягких
французских булок, да выпей чаю.
SRT
iconv -f UTF-8 -t CP1251 sample.srt > sample-cp1251.srt
