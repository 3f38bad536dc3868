#include "ui/virtual_keys.h"

#include <array>

namespace vextar::ui {

uint32_t VirtualKeyFromKeysym(uint32_t keysym) {
    // Letters of either case and the digits: the code is the upper-case
    // character.
    if (keysym >= 'a' && keysym <= 'z') {
        return keysym - 'a' + 'A';
    }
    if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9')) {
        return keysym;
    }
    switch (keysym) {
        // Typing keys and their shifted characters on a US layout.
        case 0x0020:  // space
            return 32;
        case 0x002d:  // minus
        case 0x005f:  // underscore
            return 189;
        case 0x003d:  // equal
        case 0x002b:  // plus
            return 187;
        case 0x005b:  // bracketleft
        case 0x007b:  // braceleft
            return 219;
        case 0x005d:  // bracketright
        case 0x007d:  // braceright
            return 221;
        case 0x005c:  // backslash
        case 0x007c:  // bar
            return 220;
        case 0x003b:  // semicolon
        case 0x003a:  // colon
            return 186;
        case 0x0027:  // apostrophe
        case 0x0022:  // quotedbl
            return 222;
        case 0x0060:  // grave
        case 0x007e:  // asciitilde
            return 192;
        case 0x002c:  // comma
            return 188;
        case 0x002e:  // period
        case 0x003e:  // greater
            return 190;
        case 0x002f:  // slash
        case 0x003f:  // question
            return 191;
        case 0x003c:  // less: the extra key left of Z on ISO keyboards
            return 226;
        case 0x0029:  // parenright
            return '0';
        case 0x0021:  // exclam
            return '1';
        case 0x0040:  // at
            return '2';
        case 0x0023:  // numbersign
            return '3';
        case 0x0024:  // dollar
            return '4';
        case 0x0025:  // percent
            return '5';
        case 0x005e:  // asciicircum
            return '6';
        case 0x0026:  // ampersand
            return '7';
        case 0x002a:  // asterisk
            return '8';
        case 0x0028:  // parenleft
            return '9';

        // Editing and control keys.
        case 0xff08:  // BackSpace
            return 8;
        case 0xff09:  // Tab
        case 0xfe20:  // ISO_Left_Tab (Shift+Tab)
            return 9;
        case 0xff0d:  // Return
            return 13;
        case 0xff13:  // Pause
        case 0xff6b:  // Break (Control+Pause)
            return 19;
        case 0xffe5:  // Caps_Lock
            return 20;
        case 0xff1b:  // Escape
            return 27;
        case 0xff55:  // Prior (Page Up)
            return 33;
        case 0xff56:  // Next (Page Down)
            return 34;
        case 0xff57:  // End
            return 35;
        case 0xff50:  // Home
            return 36;
        case 0xff51:  // Left
            return 37;
        case 0xff52:  // Up
            return 38;
        case 0xff53:  // Right
            return 39;
        case 0xff54:  // Down
            return 40;
        case 0xff61:  // Print
        case 0xff15:  // Sys_Req (Alt+Print)
            return 44;
        case 0xff63:  // Insert
            return 45;
        case 0xffff:  // Delete
            return 46;
        case 0xff67:  // Menu
            return 93;
        case 0xff7f:  // Num_Lock
            return 144;
        case 0xff14:  // Scroll_Lock
            return 145;

        // Function keys F1 to F12.
        case 0xffbe:  // F1
        case 0xffbf:
        case 0xffc0:
        case 0xffc1:
        case 0xffc2:
        case 0xffc3:
        case 0xffc4:
        case 0xffc5:
        case 0xffc6:
        case 0xffc7:
        case 0xffc8:
        case 0xffc9:  // F12
            return keysym - 0xffbe + 112;

        // The keypad, with Num Lock on and off.
        case 0xffb0:  // KP_0
        case 0xffb1:
        case 0xffb2:
        case 0xffb3:
        case 0xffb4:
        case 0xffb5:
        case 0xffb6:
        case 0xffb7:
        case 0xffb8:
        case 0xffb9:  // KP_9
            return keysym - 0xffb0 + 96;
        case 0xff9e:  // KP_Insert
            return 96;
        case 0xff9c:  // KP_End
            return 97;
        case 0xff99:  // KP_Down
            return 98;
        case 0xff9b:  // KP_Next
            return 99;
        case 0xff96:  // KP_Left
            return 100;
        case 0xff9d:  // KP_Begin
            return 101;
        case 0xff98:  // KP_Right
            return 102;
        case 0xff95:  // KP_Home
            return 103;
        case 0xff97:  // KP_Up
            return 104;
        case 0xff9a:  // KP_Prior
            return 105;
        case 0xffaa:  // KP_Multiply
            return 106;
        case 0xffab:  // KP_Add
            return 107;
        case 0xffad:  // KP_Subtract
            return 109;
        case 0xffae:  // KP_Decimal
        case 0xff9f:  // KP_Delete
            return 110;
        case 0xffaf:  // KP_Divide
            return 111;
        case 0xff8d:  // KP_Enter
            return kVkKeypadEnter;

        // Modifiers, left and right apart. With Shift held the Alt keys of
        // a US layout give Meta.
        case 0xffe1:  // Shift_L
            return 160;
        case 0xffe2:  // Shift_R
            return 161;
        case 0xffe3:  // Control_L
            return 162;
        case 0xffe4:  // Control_R
            return 163;
        case 0xffe9:  // Alt_L
        case 0xffe7:  // Meta_L
            return 164;
        case 0xffea:  // Alt_R
        case 0xffe8:  // Meta_R
        case 0xfe03:  // ISO_Level3_Shift (AltGr)
            return 165;
        case 0xffeb:  // Super_L
            return 91;
        case 0xffec:  // Super_R
            return 92;

        // Media and launch keys.
        case 0x1008ff26:  // XF86Back
            return 166;
        case 0x1008ff27:  // XF86Forward
            return 167;
        case 0x1008ff29:  // XF86Refresh
            return 168;
        case 0x1008ff28:  // XF86Stop
            return 169;
        case 0x1008ff1b:  // XF86Search
            return 170;
        case 0x1008ff30:  // XF86Favorites
            return 171;
        case 0x1008ff18:  // XF86HomePage
            return 172;
        case 0x1008ff12:  // XF86AudioMute
            return 173;
        case 0x1008ff11:  // XF86AudioLowerVolume
            return 174;
        case 0x1008ff13:  // XF86AudioRaiseVolume
            return 175;
        case 0x1008ff17:  // XF86AudioNext
            return 176;
        case 0x1008ff16:  // XF86AudioPrev
            return 177;
        case 0x1008ff15:  // XF86AudioStop
            return 178;
        case 0x1008ff14:  // XF86AudioPlay
            return 179;
        case 0x1008ff19:  // XF86Mail
            return 180;
        case 0x1008ff32:  // XF86AudioMedia
            return 181;
        case 0x1008ff33:  // XF86MyComputer
            return 182;
        case 0x1008ff1d:  // XF86Calculator
            return 183;
        case 0x1008ff2a:  // XF86PowerOff
            return kVkPowerOff;
        case 0x1008ff2f:  // XF86Sleep
            return kVkSleep;
        case 0x1008ff2b:  // XF86WakeUp
            return kVkWakeUp;
        default:
            return 0;
    }
}

uint32_t VirtualKeyFromXKeycode(uint32_t keycode) {
    // Indexed by the Linux input code (keycode - 8); 0: none.
    static constexpr std::array<uint16_t, 128> kByInputCode = [] {
        std::array<uint16_t, 128> t{};
        t[1] = 27;  // Esc
        t[2] = 49;
        t[3] = 50;
        t[4] = 51;
        t[5] = 52;
        t[6] = 53;
        t[7] = 54;
        t[8] = 55;
        t[9] = 56;
        t[10] = 57;
        t[11] = 48;
        t[12] = 189;  // minus
        t[13] = 187;  // equal
        t[14] = 8;    // BackSpace
        t[15] = 9;    // Tab
        t[16] = 81;
        t[17] = 87;
        t[18] = 69;
        t[19] = 82;
        t[20] = 84;
        t[21] = 89;
        t[22] = 85;
        t[23] = 73;
        t[24] = 79;
        t[25] = 80;
        t[26] = 219;  // [
        t[27] = 221;  // ]
        t[28] = 13;   // Return
        t[29] = 162;  // Control_L
        t[30] = 65;
        t[31] = 83;
        t[32] = 68;
        t[33] = 70;
        t[34] = 71;
        t[35] = 72;
        t[36] = 74;
        t[37] = 75;
        t[38] = 76;
        t[39] = 186;  // ;
        t[40] = 222;  // '
        t[41] = 192;  // `
        t[42] = 160;  // Shift_L
        t[43] = 220;  // backslash
        t[44] = 90;
        t[45] = 88;
        t[46] = 67;
        t[47] = 86;
        t[48] = 66;
        t[49] = 78;
        t[50] = 77;
        t[51] = 188;  // ,
        t[52] = 190;  // .
        t[53] = 191;  // /
        t[54] = 161;  // Shift_R
        t[55] = 106;  // KP *
        t[56] = 164;  // Alt_L
        t[57] = 32;   // space
        t[58] = 20;   // Caps_Lock
        t[59] = 112;
        t[60] = 113;
        t[61] = 114;
        t[62] = 115;
        t[63] = 116;
        t[64] = 117;
        t[65] = 118;
        t[66] = 119;
        t[67] = 120;
        t[68] = 121;
        t[69] = 144;  // Num_Lock
        t[70] = 145;  // Scroll_Lock
        t[71] = 103;
        t[72] = 104;
        t[73] = 105;
        t[74] = 109;  // KP -
        t[75] = 100;
        t[76] = 101;
        t[77] = 102;
        t[78] = 107;  // KP +
        t[79] = 97;
        t[80] = 98;
        t[81] = 99;
        t[82] = 96;
        t[83] = 110;  // KP .
        t[86] = 226;  // the key left of Z
        t[87] = 122;
        t[88] = 123;
        t[96] = 257;   // KP Enter
        t[97] = 163;   // Control_R
        t[98] = 111;   // KP /
        t[99] = 44;    // Print
        t[100] = 165;  // Alt_R
        t[102] = 36;   // Home
        t[103] = 38;   // Up
        t[104] = 33;   // Prior
        t[105] = 37;   // Left
        t[106] = 39;   // Right
        t[107] = 35;   // End
        t[108] = 40;   // Down
        t[109] = 34;   // Next
        t[110] = 45;   // Insert
        t[111] = 46;   // Delete
        t[119] = 19;   // Pause
        t[125] = 91;   // Super_L
        t[126] = 92;   // Super_R
        t[127] = 93;   // Menu
        return t;
    }();
    if (keycode < 8 || keycode - 8 >= kByInputCode.size()) {
        return 0;
    }
    return kByInputCode[keycode - 8];
}

}  // namespace vextar::ui
