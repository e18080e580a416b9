#!/usr/bin/env python3
"""Regenerates the two descriptive files of the low-voltage unit that sit
beside its library: resources/Brackwell_info.json (equation numbers and the
variables each equation or loop defines, read at instantiation) and
modelDescription.xml (what an FMI 2.0 host sees).

The variable table below mirrors the records compiled into
models/lowvoltage/Brackwell_init_fmu.cpp; the unit's tests compare the XML
with the library, so an edit here without the matching edit there fails.

Usage: tools/gen_brackwell_resources.py [output-directory]
       (default: models/lowvoltage of this repository)
"""
import os
import sys

# The parameters no calculated parameter depends on: the unit lets the host
# change them after the initialization (fixedParameterName in
# fmi/Brackwell_glue.cpp refuses every other parameter then).
TUNABLE = {'load1.P', 'load1.Q', 'load2.P', 'load2.Q', 'load3.P', 'load3.Q'}

GUID = "{e9320f46-8153-41dd-b06b-056409b27f29}"

# vr, name, comment, unit, displayUnit, min, max, fixed, nominal, start,
# declaring source (L network library, S SI units), position
VARIABLES = [
    (0, 'i_im', '', 'A', 'A', None, None, 0, None, '0', 'L', (3036, 9, 3037, 197)),
    (1, 'i_re', '', 'A', 'A', None, None, 0, None, '0', 'L', (3034, 9, 3035, 197)),
    (2, 'line2.IA', 'Current flowing port A', 'A', 'A', None, None, 0, '0.001', '0', 'L', (217, 7, 217, 74)),
    (3, 'line2.IB', 'Current flowing port B', 'A', 'A', None, None, 0, '0.001', '0', 'L', (219, 7, 219, 74)),
    (4, 'line2.S', 'Apparent power flowing port A', 'VA', 'kVA', None, None, 0, None, '0', 'L', (221, 7, 221, 82)),
    (5, 'line2.UA', 'Voltage at port A', 'V', 'kV', None, None, 0, '1000', '0', 'L', (218, 7, 218, 79)),
    (6, 'line2.UB', 'Voltage at port B', 'V', 'kV', None, None, 0, '1000', '0', 'L', (220, 7, 220, 79)),
    (7, 'line2.terminalA.i.im', 'Imaginary part of complex number', 'A', '', None, None, 0, None, '0', 'S', (1766, 13, 1766, 86)),
    (8, 'line2.terminalA.i.re', 'Real part of complex number', 'A', '', None, None, 0, None, '0', 'S', (1765, 13, 1765, 81)),
    (9, 'line2.terminalB.i.im', 'Imaginary part of complex number', 'A', '', None, None, 0, None, '0', 'S', (1766, 13, 1766, 86)),
    (10, 'line2.terminalB.i.re', 'Real part of complex number', 'A', '', None, None, 0, None, '0', 'S', (1765, 13, 1765, 81)),
    (11, 'line2.terminalB.v.im', 'Imaginary part of complex number', 'V', '', None, None, 0, None, '0', 'S', (1786, 13, 1786, 81)),
    (12, 'line2.terminalB.v.re', 'Real part of complex number', 'V', '', None, None, 0, '1', '0', 'S', (1785, 13, 1785, 86)),
    (13, 'line3.IA', 'Current flowing port A', 'A', 'A', None, None, 0, '0.001', '0', 'L', (217, 7, 217, 74)),
    (14, 'line3.IB', 'Current flowing port B', 'A', 'A', None, None, 0, '0.001', '0', 'L', (219, 7, 219, 74)),
    (15, 'line3.S', 'Apparent power flowing port A', 'VA', 'kVA', None, None, 0, None, '0', 'L', (221, 7, 221, 82)),
    (16, 'line3.UA', 'Voltage at port A', 'V', 'kV', None, None, 0, '1000', '0', 'L', (218, 7, 218, 79)),
    (17, 'line3.UB', 'Voltage at port B', 'V', 'kV', None, None, 0, '1000', '0', 'L', (220, 7, 220, 79)),
    (18, 'line3.terminalA.i.im', 'Imaginary part of complex number', 'A', '', None, None, 0, None, '0', 'S', (1766, 13, 1766, 86)),
    (19, 'line3.terminalA.i.re', 'Real part of complex number', 'A', '', None, None, 0, None, '0', 'S', (1765, 13, 1765, 81)),
    (20, 'line3.terminalB.i.im', 'Imaginary part of complex number', 'A', '', None, None, 0, None, '0', 'S', (1766, 13, 1766, 86)),
    (21, 'line3.terminalB.i.re', 'Real part of complex number', 'A', '', None, None, 0, None, '0', 'S', (1765, 13, 1765, 81)),
    (22, 'line4.IA', 'Current flowing port A', 'A', 'A', None, None, 0, '0.001', '0', 'L', (217, 7, 217, 74)),
    (23, 'line4.IB', 'Current flowing port B', 'A', 'A', None, None, 0, '0.001', '0', 'L', (219, 7, 219, 74)),
    (24, 'line4.S', 'Apparent power flowing port A', 'VA', 'kVA', None, None, 0, None, '0', 'L', (221, 7, 221, 82)),
    (25, 'line4.UA', 'Voltage at port A', 'V', 'kV', None, None, 0, '1000', '0', 'L', (218, 7, 218, 79)),
    (26, 'line4.UB', 'Voltage at port B', 'V', 'kV', None, None, 0, '1000', '0', 'L', (220, 7, 220, 79)),
    (27, 'line4.terminalA.i.im', 'Imaginary part of complex number', 'A', '', None, None, 0, None, '0', 'S', (1766, 13, 1766, 86)),
    (28, 'line4.terminalA.i.re', 'Real part of complex number', 'A', '', None, None, 0, None, '0', 'S', (1765, 13, 1765, 81)),
    (29, 'line4.terminalB.v.im', 'Imaginary part of complex number', 'V', '', None, None, 0, None, '0', 'S', (1786, 13, 1786, 81)),
    (30, 'line4.terminalB.v.re', 'Real part of complex number', 'V', '', None, None, 0, '1', '0', 'S', (1785, 13, 1785, 86)),
    (31, 'load1.I', 'Current flowing the load', 'A', 'A', None, None, 0, '0.001', '0', 'L', (522, 9, 522, 76)),
    (32, 'load1.S', 'Apparent power flowing the load', 'VA', 'kVA', None, None, 0, None, '0', 'L', (524, 9, 524, 84)),
    (33, 'load1.U', 'Voltage at the load', 'V', 'kV', None, None, 0, '1000', '0', 'L', (523, 9, 523, 81)),
    (34, 'load2.I', 'Current flowing the load', 'A', 'A', None, None, 0, '0.001', '0', 'L', (522, 9, 522, 76)),
    (35, 'load2.S', 'Apparent power flowing the load', 'VA', 'kVA', None, None, 0, None, '0', 'L', (524, 9, 524, 84)),
    (36, 'load2.U', 'Voltage at the load', 'V', 'kV', None, None, 0, '1000', '0', 'L', (523, 9, 523, 81)),
    (37, 'load2.terminal.v.im', 'Imaginary part of complex number', 'V', '', None, None, 0, None, '0', 'S', (1786, 13, 1786, 81)),
    (38, 'load2.terminal.v.re', 'Real part of complex number', 'V', '', None, None, 0, '1', '0', 'S', (1785, 13, 1785, 86)),
    (39, 'load3.I', 'Current flowing the load', 'A', 'A', None, None, 0, '0.001', '0', 'L', (522, 9, 522, 76)),
    (40, 'load3.S', 'Apparent power flowing the load', 'VA', 'kVA', None, None, 0, None, '0', 'L', (524, 9, 524, 84)),
    (41, 'load3.U', 'Voltage at the load', 'V', 'kV', None, None, 0, '1000', '0', 'L', (523, 9, 523, 81)),
    (42, 'load3.terminal.i.im', 'Imaginary part of complex number', 'A', '', None, None, 0, None, '0', 'S', (1766, 13, 1766, 86)),
    (43, 'load3.terminal.i.re', 'Real part of complex number', 'A', '', None, None, 0, None, '0', 'S', (1765, 13, 1765, 81)),
    (44, 'v_im', '', 'V', 'V', None, None, 1, None, '0', 'L', (3032, 9, 3033, 163)),
    (45, 'v_re', '', 'V', 'V', None, None, 1, None, '230', 'L', (3030, 9, 3031, 160)),
    (46, 'line2.B', 'Shunt susceptance of phase conductor coupling', 'S', 'S', None, None, 1, None, '0', 'L', (214, 7, 214, 90)),
    (47, 'line2.G', 'Shunt conductance of phase conductor coupling', 'S', 'S', None, None, 1, None, '0', 'L', (213, 7, 213, 90)),
    (48, 'line2.Imax', 'Maximum admissible current. 0 means no control', 'A', 'A', None, None, 1, '0.001', '0', 'L', (216, 7, 216, 90)),
    (49, 'line2.R', 'Series resistance of phase conductor', 'Ohm', 'Ohm', None, None, 1, None, '0.0215787', 'L', (211, 7, 211, 76)),
    (50, 'line2.UNom', 'Reference voltage of the line', 'V', 'kV', None, None, 1, '1000', '400', 'L', (210, 7, 210, 69)),
    (51, 'line2.X', 'Series reactance of phase conductor', 'Ohm', 'Ohm', None, None, 1, None, '0.0265787', 'L', (212, 7, 212, 78)),
    (52, 'line2.Y.im', 'Imaginary part of complex number', 'S', '', None, None, 0, None, '0', 'S', (1850, 13, 1850, 90)),
    (53, 'line2.Y.re', 'Real part of complex number', 'S', '', None, None, 0, None, '0', 'S', (1849, 13, 1849, 85)),
    (54, 'line2.Z.im', 'Imaginary part of complex number', 'Ohm', '', None, None, 0, None, '0', 'S', (1846, 13, 1846, 85)),
    (55, 'line2.Z.re', 'Real part of complex number', 'Ohm', '', None, None, 0, None, '0', 'S', (1845, 13, 1845, 82)),
    (56, 'line2.l', 'lineic coefficient', '1', '', None, None, 1, None, '1', 'L', (215, 7, 215, 59)),
    (57, 'line3.B', 'Shunt susceptance of phase conductor coupling', 'S', 'S', None, None, 1, None, '0', 'L', (214, 7, 214, 90)),
    (58, 'line3.G', 'Shunt conductance of phase conductor coupling', 'S', 'S', None, None, 1, None, '0', 'L', (213, 7, 213, 90)),
    (59, 'line3.Imax', 'Maximum admissible current. 0 means no control', 'A', 'A', None, None, 1, '0.001', '0', 'L', (216, 7, 216, 90)),
    (60, 'line3.R', 'Series resistance of phase conductor', 'Ohm', 'Ohm', None, None, 1, None, '0.0215787', 'L', (211, 7, 211, 76)),
    (61, 'line3.UNom', 'Reference voltage of the line', 'V', 'kV', None, None, 1, '1000', '400', 'L', (210, 7, 210, 69)),
    (62, 'line3.X', 'Series reactance of phase conductor', 'Ohm', 'Ohm', None, None, 1, None, '0.0265787', 'L', (212, 7, 212, 78)),
    (63, 'line3.Y.im', 'Imaginary part of complex number', 'S', '', None, None, 0, None, '0', 'S', (1850, 13, 1850, 90)),
    (64, 'line3.Y.re', 'Real part of complex number', 'S', '', None, None, 0, None, '0', 'S', (1849, 13, 1849, 85)),
    (65, 'line3.Z.im', 'Imaginary part of complex number', 'Ohm', '', None, None, 0, None, '0', 'S', (1846, 13, 1846, 85)),
    (66, 'line3.Z.re', 'Real part of complex number', 'Ohm', '', None, None, 0, None, '0', 'S', (1845, 13, 1845, 82)),
    (67, 'line3.l', 'lineic coefficient', '1', '', None, None, 1, None, '1', 'L', (215, 7, 215, 59)),
    (68, 'line4.B', 'Shunt susceptance of phase conductor coupling', 'S', 'S', None, None, 1, None, '0', 'L', (214, 7, 214, 90)),
    (69, 'line4.G', 'Shunt conductance of phase conductor coupling', 'S', 'S', None, None, 1, None, '0', 'L', (213, 7, 213, 90)),
    (70, 'line4.Imax', 'Maximum admissible current. 0 means no control', 'A', 'A', None, None, 1, '0.001', '0', 'L', (216, 7, 216, 90)),
    (71, 'line4.R', 'Series resistance of phase conductor', 'Ohm', 'Ohm', None, None, 1, None, '0.0215787', 'L', (211, 7, 211, 76)),
    (72, 'line4.UNom', 'Reference voltage of the line', 'V', 'kV', None, None, 1, '1000', '400', 'L', (210, 7, 210, 69)),
    (73, 'line4.X', 'Series reactance of phase conductor', 'Ohm', 'Ohm', None, None, 1, None, '0.0265787', 'L', (212, 7, 212, 78)),
    (74, 'line4.Y.im', 'Imaginary part of complex number', 'S', '', None, None, 0, None, '0', 'S', (1850, 13, 1850, 90)),
    (75, 'line4.Y.re', 'Real part of complex number', 'S', '', None, None, 0, None, '0', 'S', (1849, 13, 1849, 85)),
    (76, 'line4.Z.im', 'Imaginary part of complex number', 'Ohm', '', None, None, 0, None, '0', 'S', (1846, 13, 1846, 85)),
    (77, 'line4.Z.re', 'Real part of complex number', 'Ohm', '', None, None, 0, None, '0', 'S', (1845, 13, 1845, 82)),
    (78, 'line4.l', 'lineic coefficient', '1', '', None, None, 1, None, '1', 'L', (215, 7, 215, 59)),
    (79, 'load1.P', 'Active power consumed (>0) or provided (<0)', 'W', 'kW', None, None, 1, None, '5000', 'L', (108, 7, 108, 84)),
    (80, 'load1.Q', 'Reactive power inductive (>0) or capacitive (<0)', 'var', 'kvar', None, None, 1, None, '0', 'L', (109, 7, 109, 95)),
    (81, 'load1.UNom', 'Reference voltage of the load', 'V', 'kV', None, None, 1, '1000', '400', 'L', (517, 9, 517, 71)),
    (82, 'load1.highVoltage', 'Higher percentage limit for acceptable voltage', '1', '', '1', None, 1, None, '0', 'L', (519, 9, 519, 141)),
    (83, 'load1.lowVoltage', 'Lower percentage limit for acceptable voltage', '1', '', '0', '1', 1, None, '0', 'L', (518, 9, 518, 148)),
    (84, 'load1.maxU', 'Maximum acceptable value for U', 'V', 'kV', None, None, 1, '1000', '0', 'L', (521, 9, 521, 93)),
    (85, 'load1.minU', 'Minimum acceptable value for U', 'V', 'kV', None, None, 1, '1000', '0', 'L', (520, 9, 520, 92)),
    (86, 'load2.P', 'Active power consumed (>0) or provided (<0)', 'W', 'kW', None, None, 1, None, '5000', 'L', (108, 7, 108, 84)),
    (87, 'load2.Q', 'Reactive power inductive (>0) or capacitive (<0)', 'var', 'kvar', None, None, 1, None, '0', 'L', (109, 7, 109, 95)),
    (88, 'load2.UNom', 'Reference voltage of the load', 'V', 'kV', None, None, 1, '1000', '400', 'L', (517, 9, 517, 71)),
    (89, 'load2.highVoltage', 'Higher percentage limit for acceptable voltage', '1', '', '1', None, 1, None, '0', 'L', (519, 9, 519, 141)),
    (90, 'load2.lowVoltage', 'Lower percentage limit for acceptable voltage', '1', '', '0', '1', 1, None, '0', 'L', (518, 9, 518, 148)),
    (91, 'load2.maxU', 'Maximum acceptable value for U', 'V', 'kV', None, None, 1, '1000', '0', 'L', (521, 9, 521, 93)),
    (92, 'load2.minU', 'Minimum acceptable value for U', 'V', 'kV', None, None, 1, '1000', '0', 'L', (520, 9, 520, 92)),
    (93, 'load3.P', 'Active power consumed (>0) or provided (<0)', 'W', 'kW', None, None, 1, None, '5000', 'L', (108, 7, 108, 84)),
    (94, 'load3.Q', 'Reactive power inductive (>0) or capacitive (<0)', 'var', 'kvar', None, None, 1, None, '0', 'L', (109, 7, 109, 95)),
    (95, 'load3.UNom', 'Reference voltage of the load', 'V', 'kV', None, None, 1, '1000', '400', 'L', (517, 9, 517, 71)),
    (96, 'load3.highVoltage', 'Higher percentage limit for acceptable voltage', '1', '', '1', None, 1, None, '0', 'L', (519, 9, 519, 141)),
    (97, 'load3.lowVoltage', 'Lower percentage limit for acceptable voltage', '1', '', '0', '1', 1, None, '0', 'L', (518, 9, 518, 148)),
    (98, 'load3.maxU', 'Maximum acceptable value for U', 'V', 'kV', None, None, 1, '1000', '0', 'L', (521, 9, 521, 93)),
    (99, 'load3.minU', 'Minimum acceptable value for U', 'V', 'kV', None, None, 1, '1000', '0', 'L', (520, 9, 520, 92)),
    (100, 'startValues.v_im', '', '', '', None, None, 1, None, '0', 'L', (3074, 9, 3075, 18)),
    (101, 'startValues.v_re', '', '', '', None, None, 1, None, '230', 'L', (3072, 9, 3073, 18)),
]

NUM_REAL_VARS = 46
INPUTS = (44, 45)
OUTPUTS = (0, 1)
# Parameters whose values the initial or bound-parameter equations compute.
CALCULATED_SUFFIXES = (".Y.re", ".Y.im", ".Z.re", ".Z.im", ".highVoltage",
                       ".lowVoltage", ".maxU", ".minU", ".Imax")

NUM_EQUATIONS = 179
FUNCTIONS = ["Complex", "Corvel.SIunits.ComplexCurrent",
             "Corvel.SIunits.ComplexVoltage",
             "Daltrex.Types.myComplexAdmittance",
             "Daltrex.Types.myComplexImpedance"]

# The six nonlinear loops: equation index -> iteration variables in the
# order the loop uses them.
LOOPS = {
    20: ["line3.terminalA.i.im", "load2.terminal.v.im", "line3.terminalA.i.re",
         "line3.terminalB.i.im", "line3.terminalB.i.re", "load2.terminal.v.re"],
    44: ["line4.terminalA.i.re", "line4.terminalB.v.im", "load3.terminal.i.im",
         "load3.terminal.i.re", "line4.terminalB.v.re", "line4.terminalA.i.im"],
    68: ["line2.terminalA.i.im", "line2.terminalA.i.re", "line2.terminalB.v.re",
         "line2.terminalB.v.im", "line2.terminalB.i.im", "line2.terminalB.i.re"],
    93: ["load2.terminal.v.re", "line3.terminalB.i.im", "load2.terminal.v.im",
         "line3.terminalA.i.im", "line3.terminalB.i.re", "line3.terminalA.i.re"],
    113: ["load3.terminal.i.re", "line4.terminalB.v.im", "line4.terminalA.i.re",
          "line4.terminalA.i.im", "load3.terminal.i.im", "line4.terminalB.v.re"],
    133: ["line2.terminalB.v.re", "line2.terminalB.i.re", "line2.terminalB.v.im",
          "line2.terminalA.i.re", "line2.terminalB.i.im", "line2.terminalA.i.im"],
}

# Explicit assignments: equation index -> the one variable it defines.
ASSIGNMENTS = {
    4: "line3.Y.re", 5: "line3.Y.im", 6: "line3.Z.re", 7: "line3.Z.im",
    28: "line4.Y.re", 29: "line4.Y.im", 30: "line4.Z.re", 31: "line4.Z.im",
    52: "line2.Y.re", 53: "line2.Y.im", 54: "line2.Z.re", 55: "line2.Z.im",
    78: "line3.UA", 79: "line4.UA", 80: "line2.UA",
    94: "line3.IA", 95: "line3.S", 96: "load2.I", 97: "line3.IB",
    98: "load2.U", 99: "load2.S", 100: "line3.UB",
    114: "line4.IA", 115: "line4.S", 116: "load3.U", 117: "line4.UB",
    118: "load3.I", 119: "load3.S", 120: "line4.IB",
    134: "i_im", 135: "i_re", 136: "line2.IA", 137: "line2.S",
    138: "load1.I", 139: "line2.IB", 140: "load1.U", 141: "load1.S",
    142: "line2.UB",
    152: "line4.terminalB.v.re", 153: "load2.terminal.v.re",
    154: "line2.terminalB.v.re", 155: "line4.terminalB.v.re",
    156: "load2.terminal.v.re", 157: "line2.terminalB.v.re",
    158: "line4.Imax", 159: "load3.highVoltage", 160: "load3.maxU",
    161: "load3.lowVoltage", 162: "load3.minU", 163: "line3.Imax",
    164: "load2.highVoltage", 165: "load2.maxU", 166: "load2.lowVoltage",
    167: "load2.minU", 168: "line2.Imax", 169: "load1.highVoltage",
    170: "load1.maxU", 171: "load1.lowVoltage", 172: "load1.minU",
}
# Checks that define nothing: limit warnings and parameter-range warnings.
ASSERTIONS = set(range(143, 152)) | set(range(173, 179))


def is_calculated(name):
    return name.endswith(CALCULATED_SUFFIXES)


def json_str(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'


def defines(names):
    return ',"defines":[' + ",".join(json_str(n) for n in names) + "]"


def equation(i):
    """One equation object; "defines" follows "eqIndex" in the compact form
    the runtime's reader recognises."""
    if i in LOOPS:
        return ('{"eqIndex":%d%s,"section":"%s","tag":"system","display":"non-linear"}'
                % (i, defines(LOOPS[i]), "initial" if i < 78 else "regular"))
    for loop in LOOPS:
        if loop - 12 <= i < loop - 6:
            return ('{"eqIndex":%d,"parent":%d,"section":"%s","tag":"residual"}'
                    % (i, loop, "initial" if loop < 78 else "regular"))
        if loop - 6 <= i < loop:
            return ('{"eqIndex":%d,"parent":%d,"section":"jacobian","tag":"derivative"}'
                    % (i, loop))
    if i in ASSIGNMENTS:
        section = "initial" if i < 78 else ("regular" if i < 152 else "start")
        return ('{"eqIndex":%d%s,"section":"%s","tag":"assign"}'
                % (i, defines([ASSIGNMENTS[i]]), section))
    if i in ASSERTIONS:
        return '{"eqIndex":%d,"section":"%s","tag":"algorithm"}' % (
            i, "regular" if i < 152 else "start")
    if i == 0:
        return '{"eqIndex":0,"tag":"dummy"}'
    return '{"eqIndex":%d,"section":"initial","tag":"alias"}' % i


def info_json():
    out = ['{"format":"Kestrovan info",', '"version":1,',
           '"info":{"name":"Brackwell","description":"Low-voltage network: '
           'interface bus, three lines, three constant-power loads"},',
           '"variables":{']
    lines = []
    for v in VARIABLES:
        kind = "variable" if v[0] < NUM_REAL_VARS else "parameter"
        lines.append('  %s:{"comment":%s,"kind":"%s"}' % (json_str(v[1]), json_str(v[2]), kind))
    out.append(",\n".join(lines))
    out.append("},")
    out.append('"equations":[')
    out.append(",\n".join(equation(i) for i in range(NUM_EQUATIONS)))
    out.append("],")
    out.append('"functions":[' + ",".join(json_str(f) for f in FUNCTIONS) + "]")
    out.append("}")
    return "\n".join(out) + "\n"


def xml_escape(s):
    return (s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;"))


UNITS = [
    ("1", "", []),
    ("A", 'A="1"', []),
    ("Ohm", 'kg="1" m="2" s="-3" A="-2"', []),
    ("S", 'kg="-1" m="-2" s="3" A="2"', []),
    ("V", 'kg="1" m="2" s="-3" A="-1"', ["kV"]),
    ("VA", 'kg="1" m="2" s="-3"', ["kVA"]),
    ("W", 'kg="1" m="2" s="-3"', ["kW"]),
    ("var", 'kg="1" m="2" s="-3"', ["kvar"]),
]


def model_description():
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<fmiModelDescription',
           '  fmiVersion="2.0"',
           '  modelName="Brackwell"',
           '  guid="%s"' % GUID,
           '  description="Low-voltage network half: interface bus, three lines, three loads"',
           '  generationTool="Varnak generator"',
           '  variableNamingConvention="structured"',
           '  numberOfEventIndicators="0">',
           '  <ModelExchange modelIdentifier="Brackwell" canGetAndSetFMUstate="false"'
           ' canSerializeFMUstate="false" providesDirectionalDerivative="false"/>',
           '  <CoSimulation modelIdentifier="Brackwell" canHandleVariableCommunicationStepSize="true"'
           ' canInterpolateInputs="false" canGetAndSetFMUstate="false"'
           ' canSerializeFMUstate="false" providesDirectionalDerivative="false"/>',
           '  <UnitDefinitions>']
    for name, base, displays in UNITS:
        out.append('    <Unit name="%s">' % name)
        out.append('      <BaseUnit%s/>' % ((" " + base) if base else ""))
        for d in displays:
            out.append('      <DisplayUnit name="%s" factor="0.001"/>' % d)
        out.append('    </Unit>')
    out.append('  </UnitDefinitions>')
    out.append('  <LogCategories>')
    for c in ["logEvents", "logSingularLinearSystems", "logNonlinearSystems",
              "logDynamicStateSelection", "logStatusWarning", "logStatusDiscard",
              "logStatusError", "logStatusFatal", "logStatusPending", "logAll",
              "logFmi2Call"]:
        out.append('    <Category name="%s"/>' % c)
    out.append('  </LogCategories>')
    out.append('  <DefaultExperiment startTime="0.0" stopTime="1.0" tolerance="1e-06" stepSize="0.002"/>')
    out.append('  <ModelVariables>')
    calculated = []
    for v in VARIABLES:
        vr, name, comment, unit, dunit, vmin, vmax, fixed, nominal, start, _, _ = v
        index = vr + 1
        with_start = False
        if vr < NUM_REAL_VARS:
            if vr in INPUTS:
                attrs = 'causality="input" variability="continuous"'
                with_start = True
            elif vr in OUTPUTS:
                attrs = 'causality="output" variability="continuous" initial="calculated"'
            else:
                attrs = 'causality="local" variability="continuous" initial="calculated"'
        elif is_calculated(name):
            attrs = 'causality="calculatedParameter" variability="fixed" initial="calculated"'
            calculated.append(index)
        elif name in TUNABLE:
            attrs = 'causality="parameter" variability="tunable" initial="exact"'
            with_start = True
        else:
            attrs = 'causality="parameter" variability="fixed" initial="exact"'
            with_start = True
        head = '    <!-- index %d -->\n    <ScalarVariable name="%s" valueReference="%d"' % (index, xml_escape(name), vr)
        if comment:
            head += ' description="%s"' % xml_escape(comment)
        out.append(head + ' ' + attrs + '>')
        real = '      <Real'
        if unit:
            real += ' unit="%s"' % unit
        if dunit and dunit != unit:
            real += ' displayUnit="%s"' % dunit
        if vmin is not None:
            real += ' min="%s"' % vmin
        if vmax is not None:
            real += ' max="%s"' % vmax
        if nominal is not None:
            real += ' nominal="%s"' % nominal
        if with_start:
            real += ' start="%s"' % start
        out.append(real + '/>')
        out.append('    </ScalarVariable>')
    out.append('  </ModelVariables>')
    out.append('  <ModelStructure>')
    out.append('    <Outputs>')
    inputs = " ".join(str(i + 1) for i in INPUTS)
    for o in OUTPUTS:
        out.append('      <Unknown index="%d" dependencies="%s" dependenciesKind="dependent dependent"/>'
                   % (o + 1, inputs))
    out.append('    </Outputs>')
    out.append('    <InitialUnknowns>')
    for index in sorted([o + 1 for o in OUTPUTS] + calculated):
        out.append('      <Unknown index="%d"/>' % index)
    out.append('    </InitialUnknowns>')
    out.append('  </ModelStructure>')
    out.append('</fmiModelDescription>')
    return "\n".join(out) + "\n"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "models", "lowvoltage")
    os.makedirs(os.path.join(target, "resources"), exist_ok=True)
    with open(os.path.join(target, "resources", "Brackwell_info.json"), "w", newline="\n") as f:
        f.write(info_json())
    with open(os.path.join(target, "modelDescription.xml"), "w", newline="\n") as f:
        f.write(model_description())


if __name__ == "__main__":
    main()
