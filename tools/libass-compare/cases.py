"""The comparison's cases: one per ASS tag and style field.

Each case is a script (the base style with some fields changed, one or more
events) drawn at one or two times, and the measures that must agree:
  pos     the ink's centroid                size    its box's width and height
  angle   its principal axis                colour  its dominant colour
  motion  the centroid's move between the two times
  weight  the total ink (fades, alphas)     karaoke the colours of its left and right thirds
"""

WIDTH, HEIGHT = 640, 360
BACKGROUND = (0x20, 0x40, 0x60)

STYLE_FIELDS = ['Name', 'Fontname', 'Fontsize', 'PrimaryColour', 'SecondaryColour',
                'OutlineColour', 'BackColour', 'Bold', 'Italic', 'Underline', 'StrikeOut',
                'ScaleX', 'ScaleY', 'Spacing', 'Angle', 'BorderStyle', 'Outline', 'Shadow',
                'Alignment', 'MarginL', 'MarginR', 'MarginV', 'Encoding']
BASE_STYLE = {
    'Name': 'Default', 'Fontname': 'Tahoma', 'Fontsize': '40',
    'PrimaryColour': '&H00FFFFFF', 'SecondaryColour': '&H000000FF',
    'OutlineColour': '&H00000000', 'BackColour': '&H00000000',
    'Bold': '0', 'Italic': '0', 'Underline': '0', 'StrikeOut': '0',
    'ScaleX': '100', 'ScaleY': '100', 'Spacing': '0', 'Angle': '0',
    'BorderStyle': '1', 'Outline': '0', 'Shadow': '0', 'Alignment': '5',
    'MarginL': '20', 'MarginR': '20', 'MarginV': '20', 'Encoding': '1',
}
BASE_INFO = {'PlayResX': str(WIDTH), 'PlayResY': str(HEIGHT), 'WrapStyle': '0',
             'ScaledBorderAndShadow': 'yes'}
TEXT = 'Sign Hxlo'
LONG = 'A rather long line of subtitle text that no frame of this width holds on one line'
POS = ['pos', 'size']
RTL_RUNS = ('{\\c&H0000FF&}\u0634\u0643\u0631\u0627 {\\c&HFFFFFF&}Hello '
            '{\\c&H00FF00&}\u0639\u0644\u064A\u0643\u0645')


def case(name, text=TEXT, style=None, info=None, times=(1000,), checks=POS, events=None):
    return {'name': name, 'text': text, 'style': style or {}, 'info': info or {},
            'times': list(times), 'checks': list(checks), 'events': events}


CASES = [
    # Style fields.
    case('style Fontname', style={'Fontname': 'DejaVu Sans'}),
    case('style Fontsize', style={'Fontsize': '64'}),
    case('style PrimaryColour', style={'PrimaryColour': '&H0000FF00'}, checks=POS + ['colour']),
    case('style SecondaryColour', '{\\k200}Kara{\\k200}oke',
         style={'SecondaryColour': '&H00FF00FF'}, checks=POS + ['karaoke']),
    case('style OutlineColour', style={'Outline': '4', 'OutlineColour': '&H000000FF'},
         checks=POS + ['colour']),
    case('style BackColour', style={'Shadow': '6', 'BackColour': '&H0000FFFF'}, checks=POS),
    case('style Bold', style={'Bold': '-1'}),
    case('style Italic', style={'Italic': '-1'}),
    case('style Underline', style={'Underline': '-1'}),
    case('style StrikeOut', style={'StrikeOut': '-1'}, checks=POS + ['weight']),
    case('style ScaleX', style={'ScaleX': '200'}),
    case('style ScaleY', style={'ScaleY': '50'}),
    case('style Spacing', style={'Spacing': '12'}),
    case('style Angle', style={'Angle': '30'}, checks=POS + ['angle']),
    # The box takes the outline colour; the back colour would be its shadow's.
    case('style BorderStyle 3', style={'BorderStyle': '3', 'Outline': '6',
                                       'OutlineColour': '&H00FF8000', 'BackColour': '&H000000FF'},
         checks=POS + ['colour']),
    case('style Outline', style={'Outline': '5'}),
    case('style Shadow', style={'Shadow': '5'}),
    case('style Alignment 7', style={'Alignment': '7'}),
    case('style Alignment 3', style={'Alignment': '3'}),
    case('style MarginL', style={'Alignment': '1', 'MarginL': '150'}),
    case('style MarginR', style={'Alignment': '3', 'MarginR': '150'}),
    case('style MarginV', style={'Alignment': '2', 'MarginV': '100'}),
    # Script Info.
    case('PlayRes scaling', info={'PlayResX': '1280', 'PlayResY': '720'},
         style={'Fontsize': '80', 'Alignment': '1', 'MarginL': '200', 'MarginV': '100'}),
    case('ScaledBorderAndShadow no', info={'PlayResX': '1280', 'PlayResY': '720',
                                           'ScaledBorderAndShadow': 'no'},
         style={'Fontsize': '80', 'Outline': '8'}),
    case('WrapStyle 0 wraps', LONG),
    case('WrapStyle 2 does not', LONG, info={'WrapStyle': '2'}, style={'Alignment': '4'}),
    # A line no frame holds keeps the edge its alignment names at the margin.
    case('WrapStyle 2 right', LONG, info={'WrapStyle': '2'},
         style={'Alignment': '3', 'MarginR': '120'}),
    case('WrapStyle 2 centre', 'Start ' + LONG, info={'WrapStyle': '2'},
         style={'Alignment': '8', 'MarginL': '200'}),
    # Tags.
    case('\\pos', '{\\pos(160,100)}' + TEXT),
    case('\\an7 with \\pos', '{\\an7\\pos(100,80)}' + TEXT),
    case('\\an9', '{\\an9}' + TEXT),
    case('\\a6', '{\\a6}' + TEXT),
    case('\\move', '{\\move(120,100,520,260)}' + TEXT, times=(1000, 3000),
         checks=POS + ['motion']),
    case('\\move with times', '{\\move(120,100,520,260,1000,2000)}' + TEXT,
         times=(1000, 1600), checks=POS + ['motion']),
    case('\\frz', '{\\frz45}' + TEXT, checks=POS + ['angle']),
    case('\\frz about \\org', '{\\org(100,100)\\frz30}' + TEXT, checks=POS + ['angle']),
    case('\\frx', '{\\frx60}' + TEXT),
    case('\\fry', '{\\fry60}' + TEXT),
    case('\\fscx', '{\\fscx160}' + TEXT),
    case('\\fscy', '{\\fscy160}' + TEXT),
    case('\\fsp', '{\\fsp10}' + TEXT),
    case('\\fax', '{\\fax0.4}' + TEXT),
    case('\\fay', '{\\fay0.2}' + TEXT, checks=POS + ['angle']),
    case('\\fs', '{\\fs64}' + TEXT),
    case('\\fn', '{\\fnDejaVu Sans}' + TEXT),
    case('\\b', '{\\b1}' + TEXT),
    case('\\i', '{\\i1}' + TEXT),
    case('\\u', '{\\u1}' + TEXT),
    case('\\s', '{\\s1}' + TEXT, checks=POS + ['weight']),
    case('\\bord', '{\\bord5}' + TEXT),
    case('\\xbord', '{\\xbord8}' + TEXT),
    case('\\ybord', '{\\ybord8}' + TEXT),
    case('\\shad', '{\\shad6}' + TEXT),
    case('\\xshad', '{\\xshad10}' + TEXT),
    case('\\yshad', '{\\yshad10}' + TEXT),
    case('\\be', '{\\bord3\\be1}' + TEXT, checks=POS + ['weight']),
    case('\\blur', '{\\blur5}' + TEXT),
    case('\\c', '{\\c&H0000FF&}' + TEXT, checks=POS + ['colour']),
    case('\\3c', '{\\bord5\\3c&H00FF00&}' + TEXT, checks=POS + ['colour']),
    case('\\4c', '{\\shad6\\4c&HFF00FF&}' + TEXT, checks=POS),
    case('\\alpha', '{\\alpha&H80&}' + TEXT, checks=POS + ['weight']),
    case('\\1a', '{\\1a&HC0&}' + TEXT, checks=POS + ['weight']),
    case('\\1a over \\bord', '{\\bord5\\1a&H80&}' + TEXT, checks=POS + ['colour', 'weight']),
    case('\\k', '{\\k100}Kara{\\k100}oke', checks=POS + ['karaoke']),
    case('\\kf', '{\\kf160}Kara{\\kf100}oke', times=(800,), checks=POS + ['karaoke']),
    case('\\ko', '{\\bord4\\3c&H00FF00&\\ko200}Kara{\\ko200}oke', times=(1000,),
         checks=POS + ['karaoke']),
    case('\\q2', '{\\q2\\an4}' + LONG),
    case('\\q2 with \\pos', '{\\q2\\an9\\pos(400,120)}' + LONG),
    # Right-to-left words around a Latin one, each in its colour: ASS runs are
    # set apart, left to right; Encoding -1 sets the line as one paragraph.
    # (No lam-alef in them: libass draws a box in it with this Tahoma.)
    case('Arabic runs apart', RTL_RUNS, checks=POS + ['karaoke']),
    case('Arabic line, Encoding -1', RTL_RUNS, style={'Encoding': '-1'},
         checks=POS + ['karaoke']),
    case('\\N', 'Sign\\NHxlo'),
    case('\\h', 'Sign\\h\\h\\h\\hHxlo'),
    case('\\r', '{\\c&H0000FF&}Red{\\r} White', checks=POS + ['karaoke']),
    case('\\fad', '{\\fad(1000,1000)}' + TEXT, times=(500,), checks=POS + ['weight']),
    case('\\fade', '{\\fade(255,0,255,0,1000,2000,3000)}' + TEXT, times=(500,),
         checks=POS + ['weight']),
    case('\\t rotation', '{\\t(0,2000,\\frz90)}' + TEXT, times=(1000,), checks=POS + ['angle']),
    case('\\t scale', '{\\t(0,2000,\\fscx300)}' + TEXT, times=(1000,)),
    case('\\t colour', '{\\t(0,2000,\\c&H0000FF&)}' + TEXT, times=(2000,),
         checks=POS + ['colour']),
    case('\\clip', '{\\clip(0,0,320,360)}' + TEXT),
    case('\\iclip', '{\\iclip(0,0,320,360)}' + TEXT),
    case('\\clip vector', '{\\clip(m 0 0 l 320 0 320 180 0 180)}' + TEXT),
    case('\\p drawing', '{\\p1\\c&H00FF00&}m 0 0 l 200 0 200 100 0 100{\\p0}',
         checks=POS + ['colour']),
    case('collision', events=[TEXT, 'Second line'], style={'Alignment': '2'}),
    # Cues of other alignments collide where they would overlap (the second
    # moves above the first); short ones side by side stay.
    case('collision across alignments',
         events=['{\\an1}A long line on the left side', '{\\an2}Centre']),
    case('no collision side by side', events=['{\\an1}Left', '{\\an3}Right']),
    case('layers', events=[('1', '{\\c&H0000FF&}' + TEXT), ('0', TEXT)],
         checks=POS + ['colour']),
]


def script(c):
    """The .ass text of a case."""
    info = dict(BASE_INFO, **c['info'])
    style = dict(BASE_STYLE, **c['style'])
    lines = ['[Script Info]', 'ScriptType: v4.00+']
    lines += [f'{k}: {v}' for k, v in info.items()]
    lines += ['', '[V4+ Styles]', 'Format: ' + ', '.join(STYLE_FIELDS),
              'Style: ' + ','.join(style[f] for f in STYLE_FIELDS), '', '[Events]',
              'Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text']
    for event in c['events'] or [c['text']]:
        layer, text = event if isinstance(event, tuple) else ('0', event)
        lines.append(f'Dialogue: {layer},0:00:00.00,0:00:04.00,Default,,0,0,0,,{text}')
    return '\r\n'.join(lines) + '\r\n'
