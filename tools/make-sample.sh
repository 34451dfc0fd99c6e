#!/usr/bin/env bash
# Regenerates the bundled sample in samples/: a 12 s H.264/AAC clip, its Russian
# subtitles in UTF-8 (sample.srt) and in Windows-1251 (sample-cp1251.srt), and a
# styled ASS script for it (sample.ass): dialogue, a sign that moves and turns, and
# karaoke lines.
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
cat > sample.ass <<'ASS'
[Script Info]
Title: Subplayer sample
ScriptType: v4.00+
PlayResX: 640
PlayResY: 360
WrapStyle: 0
ScaledBorderAndShadow: yes

[V4+ Styles]
Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding
Style: Default,Tahoma,28,&H00FFFFFF,&H000000FF,&H00000000,&H80000000,0,0,0,0,100,100,0,0,1,2,1,2,30,30,18,204
Style: Sign,Tahoma,34,&H0000E6FF,&H000000FF,&H00101060,&H80000000,-1,0,0,0,100,100,2,0,1,3,2,5,0,0,0,204
Style: Karaoke,Tahoma,30,&H0030C0FF,&H00FFFFFF,&H00402000,&H80000000,-1,0,0,0,100,100,0,0,1,2,0,8,30,30,16,204

[Events]
Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text
Dialogue: 0,0:00:00.50,0:00:04.00,Default,,0,0,0,,Привет! Это пример субтитров ASS.
Dialogue: 0,0:00:04.50,0:00:08.00,Default,,0,0,0,,Знак едет и поворачивается,\Nа строка караоке загорается.
Dialogue: 0,0:00:08.50,0:00:11.50,Default,,0,0,0,,{\i1}Съешь же ещё этих мягких{\i0}\Nфранцузских булок, да выпей чаю.
Dialogue: 1,0:00:00.50,0:00:11.50,Sign,,0,0,0,,{\move(130,120,510,120)\t(0,5500,\frz25)\t(5500,11000,\frz-25)}ВЫХОД
Dialogue: 0,0:00:01.50,0:00:08.00,Karaoke,,0,0,0,,{\k60}Ка{\k60}ра{\k80}о{\k80}ке {\kf120}по {\kf150}сло{\kf100}гам
Dialogue: 0,0:00:08.00,0:00:11.50,Karaoke,,0,0,0,,{\kf70}И {\kf80}ещё {\kf100}одна {\k50}стро{\k50}ка
ASS
