#!/usr/bin/env python3
"""Writes the keyboard pages of the skin (skin/XML/DeviceXml/keyboarddevice.xml, Mole.xml and
Otter.xml): the keyboard's picture from the key-position grid, one key button per position
(named key_N, LED N by its user data), the function pages the profile header's tabs choose, the
system settings, and on Otter the remote's picture and positioning values. Run from the
repository root after changing the grid or the page's parts."""
import pathlib

# The key positions on the keyboard's 23 x 6 grid (170: no key), row 0 at the top.
GRID = [
    [170, 170, 104, 75, 0, 1, 2, 3, 4, 18, 5, 6, 7, 8, 9, 10, 11, 12, 13, 170, 170, 170, 170],
    [120, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 101, 35, 36, 37, 38, 39, 40, 41],
    [121, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 103, 56, 57, 58, 59, 60, 61, 16],
    [122, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 62, 14, 79, 82, 83, 17, 76, 77, 78, 119],
    [123, 84, 102, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 100, 19, 95, 80, 96, 81, 97, 98, 99, 118],
    [124, 105, 106, 20, 107, 126, 127, 108, 128, 129, 109, 125, 110, 111, 130, 112, 113, 114, 115, 116, 15, 117, 131],
]
REMOTE_KEYS = 15
CELL, GAP, LEFT, TOP = 40, 6, 14, 12

KEY_IMAGES = ("normalimage=\"file='device_key/key_normal.png' corner='6,6,6,6'\" "
              "hotimage=\"file='device_key/key_hot.png' corner='6,6,6,6'\" "
              "pushedimage=\"file='device_key/key_pushed.png' corner='6,6,6,6'\" "
              "disabledimage=\"file='device_key/key_disabled.png' corner='6,6,6,6'\" "
              "lightimage=\"file='device_key/key_light.png'\"")
TEXT = 'font="1" textcolor="#FFD6DCE4"'
OPTION = ('textcolor="#FFD6DCE4" selectedtextcolor="#FFFFFFFF" bkcolor="#FF2B313A" '
          'selectedbkcolor="#FF3A9BDC" borderround="4,4"')
SLIDER = ('height="8" padding="0,8,0,0" bkcolor="#FF3A414C" forecolor="#FF3A9BDC" borderround="4,4" '
          'thumbsize="16,16" thumbimage="file=\'Control/SliderBar2_Thumb.png\'"')
EDIT = ('width="70" height="26" numberonly="true" maxchar="5" textpadding="6,0,6,0" textcolor="#FFFFFFFF" '
        'bkcolor="#FF2B313A" nativebkcolor="#FF2B313A" bordercolor="#FF4A5360" bordersize="1"')


def key_button(name, user_data, x, y, w=CELL, h=CELL):
    data = f' userdata="{user_data}"' if user_data else ''
    return (f'<DeviceKeyButton name="{name}"{data} float="true" pos="{x},{y},{x + w},{y + h}" '
            f'textcolor="#00000000" disabledtextcolor="#00000000" {KEY_IMAGES}/>')


def keyboard_picture(indent):
    lines = []
    for r, row in enumerate(GRID):
        for c, p in enumerate(row):
            if p == 170:
                continue
            x, y = LEFT + c * (CELL + GAP), TOP + r * (CELL + GAP)
            lines.append(indent + key_button(f'key_{p}', f'light_{p}', x, y))
    return lines


def remote_picture(indent):
    lines = []
    for k in range(REMOTE_KEYS):
        x, y = 380 + (k % 3) * (CELL + GAP + 20), TOP + (k // 3) * (CELL + GAP)
        lines.append(indent + key_button(f'key_{k}', None, x, y, CELL + 20, CELL))
    return lines


def option_row(label, prefix, group, count, key_of):
    items = ''.join(f'<Option name="{prefix}{i}" group="{group}" text="{key_of(i)}" resourcetext="true" '
                    f'width="96" height="26" {OPTION}/>' for i in range(count))
    return (f'<HorizontalLayout height="26" childpadding="8"><Label text="{label}" resourcetext="true" width="170" '
            f'{TEXT}/>{items}</HorizontalLayout>')


def switch(name, text):
    return (f'<HorizontalLayout height="26" childpadding="8"><Label text="{text}" resourcetext="true" width="170" '
            f'{TEXT}/><CheckBox name="{name}" width="60" height="26" text="keyboard_switch_on_text" '
            f'resourcetext="true" {OPTION}/></HorizontalLayout>')


def positioning(prefix, text, maximum):
    return (f'<HorizontalLayout height="26" childpadding="8"><Label text="{text}" resourcetext="true" width="170" '
            f'{TEXT}/><Slider name="{prefix}_Slider" width="300" min="0" max="{maximum}" value="0" {SLIDER}/>'
            f'<Edit name="{prefix}_Edit" {EDIT}/></HorizontalLayout>')


def system_settings(remote):
    rows = [
        option_row('keyboard_polling_rate_text', 'polling_rate_option_', 'kb_polling_rate_option', 4,
                   lambda i: f'keyboard_polling_rate_{i}_text'),
        switch('winlockflag_option', 'keyboard_win_lock_text'),
        switch('wflag_option', 'keyboard_wflag_text'),
        switch('6flag_option', 'keyboard_6flag_text'),
        (f'<HorizontalLayout height="24" childpadding="8"><Label text="keyboard_repeat_rate_text" resourcetext="true" '
         f'width="170" {TEXT}/><Slider name="repeat_rate_slider" width="300" min="0" max="31" value="31" {SLIDER}/>'
         f'</HorizontalLayout>'),
        option_row('keyboard_repeat_delay_text', 'repeat_delay_check_', 'kb_repeat_delay_option', 4,
                   lambda i: f'keyboard_repeat_delay_{i}_text'),
        f'<Label name="repeat_delay_time_label1" height="20" {TEXT}/>',
        (f'<HorizontalLayout height="30" childpadding="8"><Label text="keyboard_repeat_test_text" resourcetext="true" '
         f'width="170" {TEXT}/><Edit name="repeat_input_richedit" width="400" height="30" textpadding="6,0,6,0" '
         f'textcolor="#FFFFFFFF" bkcolor="#FF2B313A" nativebkcolor="#FF2B313A" bordercolor="#FF4A5360" '
         f'bordersize="1"/></HorizontalLayout>'),
    ]
    if remote:
        rows += [
            f'<Label text="keyboard_remote_positioning_text" resourcetext="true" height="24" {TEXT}/>',
            positioning('X_Horizontal_Positioning', 'keyboard_remote_horizontal_text', 32767),
            positioning('Y_Vertical_Positioning', 'keyboard_remote_vertical_text', 32768),
            positioning('Y_Upward_Displacement', 'keyboard_remote_upward_text', 32767),
            positioning('Y_Downward_Displacement', 'keyboard_remote_downward_text', 32768),
        ]
    out = ['<VerticalLayout name="keyboard_system_layout" inset="16,12,16,12" childpadding="10" bkcolor="#FF1E2228">']
    out += ['  ' + r for r in rows]
    out.append('</VerticalLayout>')
    return out


def page(remote, description):
    picture_height = TOP * 2 + 6 * (CELL + GAP)
    i2, i3, i4, i5 = ' ' * 4, ' ' * 6, ' ' * 8, ' ' * 10
    out = ['<?xml version="1.0" encoding="utf-8"?>',
           '<!-- Written by scripts/make_keyboard_pages.py: change the script, not this file. -->',
           f'<!-- {description} -->',
           '<QuandrelKeyboardDevice bkcolor="#FF15181D">',
           '  <VerticalLayout name="kb_device" width="1200" inset="16,12,16,12" childpadding="8">',
           f'{i2}<Label name="text_test" visible="false"/>',
           f'{i2}<DeviceProfile name="DeviceProfileItem" height="40">',
           f'{i3}<Include source="XML/CustomControlXML/DeviceProfile.xml"/>',
           f'{i2}</DeviceProfile>',
           f'{i2}<HorizontalLayout height="28" childpadding="8">',
           f'{i3}<Label name="device_tishi_info" text="keyboard_page_picture_hint_text" resourcetext="true" {TEXT}/>']
    if remote:
        for n, key in ((0, 'keyboard_key_mode_keyboard_text'), (1, 'keyboard_key_mode_remote_text')):
            out.append(f'{i3}<Option name="mode_swith_option_{n}" group="kb_key_mode_option" text="{key}" '
                       f'resourcetext="true" width="120" height="26" {OPTION}/>')
    out += [f'{i3}<Button name="keyset_cofig_menu" width="28" height="28" visible="false" bkcolor="#FF2B313A" borderround="4,4"/>',
            f'{i3}<Button name="reset_allbutton_btn" width="28" height="28" visible="false" bkcolor="#FF2B313A" borderround="4,4"/>',
            f'{i2}</HorizontalLayout>']
    panel = ['<SelectPanel name="keyboard_device_key_light" bkcolor="#FF1A1E24" borderround="8,8">']
    panel += keyboard_picture('  ')
    panel.append('</SelectPanel>')
    if remote:
        out.append(f'{i2}<TabLayout name="keyboard_device_seting_tablayout" height="{picture_height}" selectedid="0">')
        out += [i3 + line for line in panel]
        out.append(f'{i3}<SelectPanel name="keyboard_device_key_light_2" bkcolor="#FF1A1E24" borderround="8,8">')
        out += [i3 + line for line in remote_picture('  ')]
        out.append(f'{i3}</SelectPanel>')
        out.append(f'{i2}</TabLayout>')
    else:
        panel[0] = panel[0].replace('bkcolor', f'height="{picture_height}" bkcolor')
        out += [i2 + line for line in panel]
    out += [f'{i2}<TabLayout name="device_function_switch" selectedid="0">',
            f'{i3}<TabLayout name="device_key_function_switch" selectedid="0">',
            f'{i4}<VerticalLayout name="keyboard_keys_page">',
            f'{i5}<Label text="keyboard_page_keys_hint_text" resourcetext="true" height="24" {TEXT}/>',
            f'{i4}</VerticalLayout>',
            f'{i4}<LightControl name="LightControlItem">',
            f'{i5}<Include source="XML/CustomControlXML/LightControl.xml"/>',
            f'{i4}</LightControl>']
    out += [i4 + line for line in system_settings(remote)]
    out += [f'{i3}</TabLayout>',
            f'{i3}<VerticalLayout/>',
            f'{i3}<MacroControl name="MacroControlItem">',
            f'{i4}<Include source="XML/CustomControlXML/MacroControl.xml"/>',
            f'{i3}</MacroControl>',
            f'{i3}<AboutControl name="AboutControlItem">',
            f'{i4}<Include source="XML/CustomControlXML/AboutControlUI.xml"/>',
            f'{i3}</AboutControl>',
            f'{i3}<ConfigControl name="ConfigControlItem">',
            f'{i4}<Include source="XML/CustomControlXML/ConfigControlUI.xml"/>',
            f'{i3}</ConfigControl>',
            f'{i3}<VerticalLayout/>',
            f'{i3}<VerticalLayout/>',
            f'{i3}<VerticalLayout/>',
            f'{i3}<VerticalLayout/>',
            f'{i2}</TabLayout>',
            '  </VerticalLayout>',
            '  <VerticalLayout name="KeySetUI" width="405" visible="false">',
            '    <KeySetControl name="KeySetControlItem">',
            '      <Include source="XML/CustomControlXML/KeySetControl.xml"/>',
            '    </KeySetControl>',
            '  </VerticalLayout>',
            '</QuandrelKeyboardDevice>']
    return '\n'.join(out) + '\n'


DESCRIPTION = ('The page of a keyboard: the profile header, the keyboard picture (key button N is key '
               'position N and LED N; a drag over it selects keys), and the function pages the header\'s '
               'tabs choose: keys, lighting and system settings 0 (their own tabs), macros 2, about 3, '
               'profiles 4. Beside it, hidden until a key is selected, the key-assignment panel.')

if __name__ == '__main__':
    folder = pathlib.Path('skin/XML/DeviceXml')
    for name in ('keyboarddevice.xml', 'Mole.xml'):
        (folder / name).write_text(page(False, DESCRIPTION), encoding='utf-8')
    (folder / 'Otter.xml').write_text(page(True, DESCRIPTION + ' Otter also has the remote: its picture in '
                                           'the second page of the picture tabs, the key-mode options and the '
                                           'remote\'s positioning values.'), encoding='utf-8')
