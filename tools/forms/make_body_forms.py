#!/usr/bin/env python3
"""Writes the designer forms of the body and component dialogs into Qt/Model.

The five body forms share their load-setting and display tabs, so they are
made here from one description instead of being kept as five hand-edited
copies. Run it after changing a form:  python3 tools/forms/make_body_forms.py
"""
import os
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "..", "Qt", "Model"))

_counter = [0]


def uid(prefix):
    _counter[0] += 1
    return "%s_%d" % (prefix, _counter[0])


def s(text):
    return "<string>%s</string>" % escape(text)


def prop(name, value):
    return '<property name="%s">%s</property>' % (name, value)


def size(w, h):
    return "<size><width>%d</width><height>%d</height></size>" % (w, h)


def flag(b):
    return "<bool>%s</bool>" % ("true" if b else "false")


def widget(cls, name, props=(), body=""):
    return '<widget class="%s" name="%s">%s%s</widget>' % (cls, name, "".join(props), body)


def label(name, text):
    return widget("QLabel", name, [prop("text", s(text))])


def edit(name, text="", enabled=True, max_width=None, min_h=None, max_h=None):
    p = []
    if not enabled:
        p.append(prop("enabled", flag(False)))
    if max_width:
        p.append(prop("maximumSize", size(max_width, 16777215)))
    if min_h:
        p.append(prop("minimumSize", size(0, min_h)))
    if max_h:
        p.append(prop("maximumSize", size(16777215, max_h)))
    if text:
        p.append(prop("text", s(text)))
    return widget("QLineEdit", name, p)


def check(name, text, checked=False):
    return widget("QCheckBox", name, [prop("text", s(text)), prop("checked", flag(checked))])


def radio(name, text, checked=False):
    return widget("QRadioButton", name, [prop("text", s(text)), prop("checked", flag(checked))])


def button(name, text):
    return widget("QPushButton", name, [prop("text", s(text))])


def small_button(name, text):
    return widget("QPushButton", name, [prop("maximumSize", size(48, 16777215)), prop("text", s(text))])


def combo(name, items=(), min_width=None):
    p = []
    if min_width:
        p.append(prop("minimumSize", size(min_width, 0)))
    body = "".join("<item>%s</item>" % prop("text", s(t)) for t in items)
    return widget("QComboBox", name, p, body)


def spin(name, value):
    return widget("QSpinBox", name, [prop("maximum", "<number>99</number>"), prop("value", "<number>%d</number>" % value)])


def picture(name, w, h):
    return widget("pqPixmapLabel", name, [prop("minimumSize", size(w, h)), prop("maximumSize", size(w, h))])


def hline(name):
    return widget("QFrame", name, [prop("frameShape", "<enum>QFrame::HLine</enum>"),
                                   prop("frameShadow", "<enum>QFrame::Sunken</enum>")])


def hspacer():
    return ('<spacer name="%s"><property name="orientation"><enum>Qt::Horizontal</enum></property>'
            '<property name="sizeHint" stdset="0">%s</property></spacer>' % (uid("horizontalSpacer"), size(20, 10)))


def vspacer():
    return ('<spacer name="%s"><property name="orientation"><enum>Qt::Vertical</enum></property>'
            '<property name="sizeHint" stdset="0">%s</property></spacer>' % (uid("verticalSpacer"), size(20, 10)))


MARGINS = "".join(prop(m, "<number>0</number>") for m in ("leftMargin", "topMargin", "rightMargin", "bottomMargin"))


def item(content, row=None, col=None, rowspan=None):
    a = ""
    if row is not None:
        a = ' row="%d" column="%d"' % (row, col)
        if rowspan:
            a += ' rowspan="%d"' % rowspan
    return "<item%s>%s</item>" % (a, content)


def grid(cells, margins=True):
    """cells: list of (row, col, xml) or (row, col, xml, rowspan)."""
    body = "".join(item(c[2], c[0], c[1], c[3] if len(c) > 3 else None) for c in cells)
    return '<layout class="QGridLayout" name="%s">%s%s</layout>' % (uid("gridLayout"), MARGINS if margins else "", body)


def box(kind, items, margins=True):
    body = "".join(item(i) for i in items)
    return '<layout class="%s" name="%s">%s%s</layout>' % (kind, uid(kind[1].lower() + "Layout"), MARGINS if margins else "", body)


def vbox(items, margins=False):
    return box("QVBoxLayout", items, margins)


def hbox(items, margins=True):
    return box("QHBoxLayout", items, margins)


def group(name, title, layout, checkable=False):
    p = [prop("title", s(title))]
    if checkable:
        p += [prop("checkable", flag(True)), prop("checked", flag(False))]
    return widget("QGroupBox", name, p, layout)


def page(name, title, items):
    return ('<widget class="QWidget" name="%s"><attribute name="title">%s</attribute>%s</widget>'
            % (name, s(title), vbox(items + [vspacer()])))


# ------------------------------------------------------------ shared parts
def velocity_group(n):
    """The "Velocity" group; n holds the per-form names and texts."""
    lx, ly, lz = n["vel_labels"]
    ix, iy, iz = n["vel_initial"]
    px, py, pz = n["vel_prescribed"]
    it, pt = n["vel_initial_text"], n["vel_prescribed_text"]
    ie = n.get("vel_initial_enabled", True)
    cells = [(0, 0, hspacer()), (0, 1, label(lx, "V_x")), (0, 2, label(ly, "V_y")), (0, 3, label(lz, "V_z")),
             (1, 0, radio("radioButton", "Initial velocity", True)),
             (1, 1, edit(ix, it, ie, 200)), (1, 2, edit(iy, it, ie, 200)), (1, 3, edit(iz, it, ie, 200)),
             (2, 0, radio("radioButton_2", "Prescribed velocity")),
             (2, 1, edit(px, pt, True, 200)), (2, 2, edit(py, pt, True, 200)), (2, 3, edit(pz, pt, True, 200))]
    return group(n["vel_group"], "Velocity", grid(cells), checkable=True)


def material_rows(n):
    return grid([(0, 0, label("label_2", "Material")), (0, 1, combo("comboBox")),
                 (1, 0, check("checkBox", "Body density")), (1, 1, edit("densityEdit", "", False)),
                 (2, 0, check("checkBox_3", "Adaptive split")), (2, 1, edit(n["split"], n["split_text"], False))])


def load_tab(n):
    t = n["load_text"]
    acc = vbox([
        grid([(0, 0, label(uid("accLabel"), "ax")), (0, 1, label(uid("accLabel"), "ay")), (0, 2, label(uid("accLabel"), "az")),
              (1, 0, edit("axEdit", t)), (1, 1, edit("ayEdit", t)), (1, 2, edit("azEdit", t)),
              (2, 0, label(uid("accLabel"), "arx")), (2, 1, label(uid("accLabel"), "ary")), (2, 2, label(uid("accLabel"), "arz")),
              (3, 0, edit("arxEdit", t)), (3, 1, edit("aryEdit", t)), (3, 2, edit("arzEdit", t))]),
        label("label_46", "Coefficient :"),
        hbox([table(), vbox([small_button("addButton", "Add"), small_button("deleteButton", "Del"), vspacer()])]),
    ], margins=True)
    harm = grid([(0, 0, hspacer()), (0, 1, label(uid("harmLabel"), "x")), (0, 2, label(uid("harmLabel"), "y")),
                 (0, 3, label(uid("harmLabel"), "z")),
                 (1, 0, label(uid("harmLabel"), "Omega:")), (1, 1, edit("xEdit", t)), (1, 2, edit("yEdit", t)), (1, 3, edit("zEdit", t)),
                 (2, 0, label(uid("harmLabel"), "Theta:")), (2, 1, edit("xEdit_2", t)), (2, 2, edit("yEdit_2", t)), (2, 3, edit("zEdit_2", t)),
                 (3, 0, label(uid("harmLabel"), "EndTime:")), (3, 1, edit("xEdit_3", t)), (3, 2, edit("yEdit_3", t)), (3, 3, edit("zEdit_3", t))])
    return page("tab_4", "Load Setting", [
        group("prescribedAccelerationBox", "PrescribedAcceleration", acc, checkable=True),
        group(n["harm_group"], "HarmExcit", harm, checkable=True),
        check("ConstrainRigidPositionBox", "ConstrainRigidPosition"),
    ])


def table():
    cols = ["time", "cx", "cy", "cz", "crx", "cry", "crz"]
    body = prop("columnCount", "<number>7</number>") + "".join(
        "<column>%s</column>" % prop("text", s(c)) for c in cols)
    return '<widget class="QTableWidget" name="parameterTable">%s%s</widget>' % (
        prop("minimumSize", size(0, 110)), body)


def display_tab(representations=("Surface", "Wireframe", "Surface with edge", "Points"), render_title="Render",
                point_button="pushButton_4", background=False, render_first=False, tab_name="tab_2"):
    view = group("groupBox_3", "View", hbox([check("checkBox_2", "Visible", True), button("pushButton", "Zoom to data")]))
    colors = [(0, 0, label("label_8", "Surface Color")), (0, 1, button("pushButton_2", "Select Color")),
              (1, 0, label("label_9", "Edge Color")), (1, 1, button("pushButton_3", "Select Color")),
              (2, 0, label("label_18", "Point Color")), (2, 1, button(point_button, "Select Color"))]
    if background:
        colors += [(3, 0, label("label_19", "Bg Color")), (3, 1, button("pushButton_8", "Select Color"))]
    color = group("groupBox_4", "Color", grid(colors))
    render = group("groupBox_5", render_title, grid([
        (0, 0, label("label_14", "Representation")), (0, 1, combo("comboBox_2", representations)),
        (1, 0, label("label_15", "Line Width")), (1, 1, spin("spinBox", 0)),
        (2, 0, label("label_16", "Point radius")), (2, 1, spin("spinBox_2", 5))]))
    items = [render, view, color] if render_first else [view, color, render]
    return page(tab_name, "Display", items)


def connections(pairs):
    out = []
    for sender, signal, receivers, slot in pairs:
        for r in receivers:
            out.append("<connection><sender>%s</sender><signal>%s</signal><receiver>%s</receiver><slot>%s</slot>"
                       "<hints/></connection>" % (sender, signal, r, slot))
    return "<connections>%s</connections>" % "".join(out)


def body_connections(n):
    return [("checkBox", "toggled(bool)", ["densityEdit"], "setEnabled(bool)"),
            ("checkBox_3", "toggled(bool)", [n["split"]], "setEnabled(bool)"),
            ("radioButton", "toggled(bool)", n["vel_initial"], "setEnabled(bool)"),
            ("radioButton_2", "toggled(bool)", n["vel_prescribed"], "setEnabled(bool)")]


def load_tabstops(n):
    return ([n["vel_group"], "radioButton"] + list(n["vel_initial"]) + ["radioButton_2"] + list(n["vel_prescribed"]) +
            ["prescribedAccelerationBox", "axEdit", "ayEdit", "azEdit", "arxEdit", "aryEdit", "arzEdit",
             "parameterTable", "addButton", "deleteButton", n["harm_group"], "xEdit", "yEdit", "zEdit",
             "xEdit_2", "yEdit_2", "zEdit_2", "xEdit_3", "yEdit_3", "zEdit_3", "ConstrainRigidPositionBox"])


DISPLAY_TABSTOPS = ["checkBox_2", "pushButton", "pushButton_2", "pushButton_3", "pushButton_4", "comboBox_2",
                    "spinBox", "spinBox_2"]


def form(cls, w, h, tab_widget, pages, tabstops, conns, current=0):
    # Narrow tab padding, so that the four tab titles fit the form's width.
    sheet = prop("styleSheet", s("QTabBar::tab { padding: 3px 3px; }"))
    tabs = ('<widget class="QTabWidget" name="%s">%s%s%s</widget>'
            % (tab_widget, prop("currentIndex", "<number>%d</number>" % current), sheet, "".join(pages)))
    return """<?xml version="1.0" encoding="UTF-8"?>
<!-- Written by tools/forms/make_body_forms.py; edit that script, not this file. -->
<ui version="4.0">
 <class>%s</class>
 <widget class="QDialog" name="%s">
  %s
  %s
  %s
 </widget>
 <customwidgets>
  <customwidget><class>pqPixmapLabel</class><extends>QLabel</extends><header>pqPixmapLabel.h</header></customwidget>
 </customwidgets>
 <tabstops>
%s
 </tabstops>
 <resources/>
 %s
</ui>
""" % (cls, cls, prop("geometry", "<rect><x>0</x><y>0</y><width>%d</width><height>%d</height></rect>" % (w, h)),
       prop("windowTitle", s("Dialog")), vbox([tabs], margins=False),
       "\n".join("  <tabstop>%s</tabstop>" % t for t in tabstops), conns)


def write(name, text):
    with open(os.path.join(OUT, name), "w") as f:
        f.write(text)


def properties_tab(n, pic, geometry_group):
    items = []
    if pic:
        items.append(picture(*pic))
    items += [geometry_group, material_rows(n), velocity_group(n)]
    return page("tab", "Properties", items)


def geometry_group(cells, workplane, extra=(), line="line"):
    items = [grid(cells)] + list(extra)
    if workplane:
        items += [hline(line), hbox([label(workplane[0], "WorkPlane"), combo(workplane[1])])]
    return group("groupBox", "Geometry", vbox(items, margins=True))


# ------------------------------------------------------------------ forms
def block():
    n = dict(vel_group="groupBox_10", vel_labels=("label_21", "label_22", "label_23"),
             vel_initial=("VelX", "VelY", "VelZ"), vel_prescribed=("PreVelX", "PreVelY", "PreVelZ"),
             vel_initial_text="0.0", vel_prescribed_text="0.0", split="AdapSplit", split_text="0.2",
             harm_group="groupBox_9", load_text="0")
    geo = geometry_group([
        (0, 0, label("label_4", "x0")), (0, 1, label("label_33", "y0")), (0, 2, label("label_34", "z0")),
        (1, 0, edit("x0Edit", "0", min_h=18, max_h=24)), (1, 1, edit("y0Edit", "0", min_h=18, max_h=24)),
        (1, 2, edit("z0Edit", "0", min_h=18, max_h=24)),
        (2, 0, label("label", "x length")), (2, 1, label("label_3", "y length")), (2, 2, label("label_5", "z length")),
        (3, 0, edit("XLength", "1", min_h=18, max_h=24)), (3, 1, edit("YLength", "1", min_h=18, max_h=24)),
        (3, 2, edit("ZLength", "1", min_h=18, max_h=24))], ("label_6", "workPlaneBox_2"))
    disc = page("tab_3", "Discretization", [
        picture("label_20", 261, 151),
        group("groupBox_8", "Discretization", hbox([label("label_29", "dp"), edit("DivX", "1.0")]))])
    pages = [properties_tab(n, ("label_19", 271, 141), geo), load_tab(n), display_tab(), disc]
    stops = (["tabWidget", "x0Edit", "y0Edit", "z0Edit", "XLength", "YLength", "ZLength", "workPlaneBox_2",
              "comboBox", "checkBox", "densityEdit", "checkBox_3", "AdapSplit"] + load_tabstops(n) +
             DISPLAY_TABSTOPS + ["DivX"])
    write("LathwerkBlockDialog.ui", form("BlockDialog", 347, 610, "tabWidget", pages, stops,
                                         connections(body_connections(n))))


def cylinder():
    n = dict(vel_group="groupBox_2", vel_labels=("label_29", "label_28", "label_27"),
             vel_initial=("lineEdit_13", "lineEdit_16", "lineEdit_18"),
             vel_prescribed=("lineEdit_14", "lineEdit_17", "lineEdit_15"),
             vel_initial_text="0.0", vel_prescribed_text="", split="lineEdit_25", split_text="0.2",
             harm_group="groupBox_11", load_text="0")
    left = grid([(0, 0, label(uid("cylLabel"), "r0")), (0, 1, edit("lineEdit_20", "0")),
                 (1, 0, label(uid("cylLabel"), "r1")), (1, 1, edit("lineEdit_22", "0")),
                 (2, 0, label(uid("cylLabel"), "L")), (2, 1, edit("lineEdit_7", "1"))])
    right = grid([(0, 0, label(uid("cylLabel"), "R0")), (0, 1, edit("lineEdit_21", "1")),
                  (1, 0, label(uid("cylLabel"), "R1")), (1, 1, edit("lineEdit_23", "1")),
                  (2, 0, label(uid("cylLabel"), "Angle ")), (2, 1, edit("angleEdit", "360"))])
    geo = geometry_group([
        (0, 0, label(uid("cylLabel"), "x0")), (0, 1, label(uid("cylLabel"), "y0")), (0, 2, label(uid("cylLabel"), "z0")),
        (1, 0, edit("lineEdit_3", "0")), (1, 1, edit("lineEdit_4", "0")), (1, 2, edit("lineEdit_5", "0"))],
        ("label_6", "workPlaneBox"), [hline("line"), hbox([left, right])], line=uid("line"))
    disc = page("tab_3", "Discretization", [group("groupBox_13", "Discretization", grid([
        (0, 0, label(uid("cylLabel"), "dp bottom")), (0, 1, edit("dpBottomEdit")),
        (1, 0, label(uid("cylLabel"), "dp top")), (1, 1, edit("dpTopEdit")),
        (2, 0, label(uid("cylLabel"), "Discretization")), (2, 1, combo("discretizationBox", ["0", "1"]))]))])
    pages = [properties_tab(n, ("label_20", 271, 141), geo), load_tab(n), display_tab(), disc]
    stops = (["Cylinder", "lineEdit_3", "lineEdit_4", "lineEdit_5", "lineEdit_20", "lineEdit_22", "lineEdit_7",
              "lineEdit_21", "lineEdit_23", "angleEdit", "workPlaneBox", "comboBox", "checkBox", "densityEdit",
              "checkBox_3", "lineEdit_25"] + load_tabstops(n) + DISPLAY_TABSTOPS +
             ["dpBottomEdit", "dpTopEdit", "discretizationBox"])
    write("LathwerkCylinderDialog.ui", form("CylinderDialog", 339, 626, "Cylinder", pages, stops,
                                            connections(body_connections(n))))


def sphere():
    n = dict(vel_group="groupBox_2", vel_labels=(uid("velLabel"), uid("velLabel"), uid("velLabel")),
             vel_initial=("lineEdit_13", "lineEdit_16", "lineEdit_18"),
             vel_prescribed=("lineEdit_14", "lineEdit_17", "lineEdit_15"),
             vel_initial_text="0.0", vel_prescribed_text="", split="lineEdit_19", split_text="0.2",
             harm_group="groupBox_9", load_text="0")
    geo = geometry_group([
        (0, 0, label("label_17", "Radius_outer")), (0, 1, label("label_19", "Radius_inner")),
        (0, 2, label("label_3", "Angle")),
        (1, 0, edit("lineEdit_6", "0.5")), (1, 1, edit("lineEdit_7", "0")), (1, 2, edit("angleEdit", "360")),
        (1, 3, check("halfBox", "half"))], ("label_6", "workPlaneBox_2"),
        [hline("line"), grid([(0, 0, label("label_10", "x0")), (0, 1, label("label_12", "y0")),
                              (0, 2, label("label_13", "z0")), (1, 0, edit("lineEdit_3", "0")),
                              (1, 1, edit("lineEdit_4", "0")), (1, 2, edit("lineEdit_5", "0"))])], line=uid("line"))
    disc = page("tab_3", "Discretization", [group("groupBox_11", "Discretization", grid([
        (0, 0, label("label_4", "dp")), (0, 1, edit("dpEdit")),
        (1, 0, label("label_5", "discretization")), (1, 1, combo("discretizationBox", ["0", "1"]))]))])
    pages = [properties_tab(n, ("label", 271, 141), geo), load_tab(n), display_tab(), disc]
    stops = (["Sphere", "lineEdit_3", "lineEdit_4", "lineEdit_5", "lineEdit_6", "angleEdit", "halfBox",
              "workPlaneBox_2", "comboBox", "checkBox", "densityEdit", "checkBox_3", "lineEdit_19"] +
             load_tabstops(n) + DISPLAY_TABSTOPS + ["dpEdit", "discretizationBox"])
    write("LathwerkSphereDialog.ui", form("SphereDialog", 339, 626, "Sphere", pages, stops,
                                          connections(body_connections(n))))


def ogive():
    n = dict(vel_group="groupBox_2", vel_labels=(uid("velLabel"), uid("velLabel"), uid("velLabel")),
             vel_initial=("lineEdit_13", "lineEdit_16", "lineEdit_18"),
             vel_prescribed=("lineEdit_14", "lineEdit_17", "lineEdit_15"),
             vel_initial_text="0.0", vel_prescribed_text="", vel_initial_enabled=False,
             split="lineEdit_25", split_text="", harm_group="groupBox_11", load_text="0")
    geo = geometry_group([
        (0, 0, label(uid("ogLabel"), "x0")), (0, 1, label(uid("ogLabel"), "y0")), (0, 2, label(uid("ogLabel"), "z0")),
        (1, 0, edit("lineEdit_3", "0.0")), (1, 1, edit("lineEdit_4", "0.0")), (1, 2, edit("lineEdit_5", "0.0")),
        (2, 0, label(uid("ogLabel"), "R_end")), (2, 1, label(uid("ogLabel"), "R_og")), (2, 2, label(uid("ogLabel"), "Angle")),
        (3, 0, edit("lineEdit_20", "1.0")), (3, 1, edit("lineEdit_21", "3.0")), (3, 2, edit("angleEdit", "360"))],
        ("label_6", "workPlaneBox"))
    disc = page("tab_3", "Discretization", [group("groupBox_13", "Discretization", grid([
        (0, 0, label(uid("ogLabel"), "dp bottom")), (0, 1, edit("dpBottomEdit")),
        (1, 0, label(uid("ogLabel"), "dp top")), (1, 1, edit("dpTopEdit")),
        (2, 0, label(uid("ogLabel"), "discretization")), (2, 1, combo("discretizationBox", ["0", "1"]))]))])
    pages = [properties_tab(n, ("label_20", 271, 141), geo), load_tab(n), display_tab(), disc]
    stops = (["pqOgive", "lineEdit_3", "lineEdit_4", "lineEdit_5", "lineEdit_20", "lineEdit_21", "angleEdit",
              "workPlaneBox", "comboBox", "checkBox", "densityEdit", "checkBox_3", "lineEdit_25"] +
             load_tabstops(n) + DISPLAY_TABSTOPS + ["dpBottomEdit", "dpTopEdit", "discretizationBox"])
    write("LathwerkOgiveDialog.ui", form("OgiveDialog", 331, 599, "pqOgive", pages, stops,
                                         connections(body_connections(n))))


def user_defined():
    n = dict(vel_group="groupBox_2", vel_labels=(uid("velLabel"), uid("velLabel"), uid("velLabel")),
             vel_initial=("lineEdit_13", "lineEdit_16", "lineEdit_18"),
             vel_prescribed=("lineEdit_14", "lineEdit_17", "lineEdit_15"),
             vel_initial_text="0.0", vel_prescribed_text="", split="lineEdit_25", split_text="0.2",
             harm_group="groupBox_11", load_text="")
    props = page("tab", "Properties", [
        picture("label_20", 271, 141),
        hbox([label("label", "File"), edit("nlistFileLineEdit"), button("pushButton_nlistFile", "Browse")]),
        material_rows(n), velocity_group(n)])
    pages = [props, load_tab(n),
             display_tab(("Point sprite", "Surface", "Wireframe", "Surface with edge"), render_title="View")]
    stops = (["Cylinder", "nlistFileLineEdit", "pushButton_nlistFile", "comboBox", "checkBox", "densityEdit",
              "checkBox_3", "lineEdit_25"] + load_tabstops(n) + DISPLAY_TABSTOPS)
    write("pqUserDefinedSourceDialog.ui", form("UserDefinedDialog", 333, 526, "Cylinder", pages, stops,
                                               connections(body_connections(n)), current=1))


def component():
    props = page("tab_2", "Properties", [
        hbox([check("checkBox", "Normal vector weight"), edit("lineEdit_21", "1.0", False)]),
        label("label", "Body List"),
        widget("QListWidget", "listWidget")])
    display = display_tab(point_button="pushButton_6", background=True, render_first=True, tab_name="tab")
    fx, fy, fz = (uid("fillLabel") for _ in range(3))
    vel = group("groupBox_2", "Body velocity", grid([
        (0, 0, hspacer(), 2), (0, 1, label("label_3", "vx")), (0, 2, label("label_4", "vy")), (0, 3, label("label_5", "vz")),
        (1, 1, fill_edit("lineEdit_27"), 2), (1, 2, fill_edit("lineEdit_30"), 2), (1, 3, fill_edit("lineEdit_32"), 2),
        (2, 0, radio("radioButton_5", "Initial velocity", True)),
        (3, 0, radio("radioButton_6", "Prescribed velocity")),
        (3, 1, fill_edit("lineEdit_28")), (3, 2, fill_edit("lineEdit_31")), (3, 3, fill_edit("lineEdit_29"))]),
        checkable=True)
    fill = page("tab_3", "Fill", [
        '<widget class="QWidget" name="widget">%s</widget>' % hbox([label("label_2", "Material"), combo("comboBox", (), 150)]),
        vel,
        hbox([check("checkBox_3", "Adaptive split"), edit("lineEdit_19", "0.2", False)]),
        button("pushButton_4", "Apply")])
    stops = ["tabWidget", "lineEdit_21", "listWidget", "checkBox_2", "pushButton", "pushButton_2", "pushButton_3",
             "pushButton_6", "pushButton_8", "comboBox_2", "spinBox", "spinBox_2", "comboBox", "pushButton_4",
             "groupBox_2", "radioButton_5", "lineEdit_27", "lineEdit_30", "lineEdit_32", "radioButton_6",
             "lineEdit_28", "lineEdit_31", "lineEdit_29", "lineEdit_19"]
    conns = connections([
        ("radioButton_5", "toggled(bool)", ["lineEdit_27", "lineEdit_30", "lineEdit_32"], "setEnabled(bool)"),
        ("radioButton_6", "toggled(bool)", ["lineEdit_28", "lineEdit_31", "lineEdit_29"], "setEnabled(bool)"),
        ("checkBox", "toggled(bool)", ["lineEdit_21"], "setEnabled(bool)"),
        ("checkBox_3", "toggled(bool)", ["lineEdit_19"], "setEnabled(bool)")])
    write("LathwerkComponentDialog.ui", form("ComponentDialog", 335, 419, "tabWidget", [props, display, fill], stops, conns))


def fill_edit(name):
    return widget("QLineEdit", name, [prop("maximumSize", size(61, 28)), prop("text", s("0.0"))])


if __name__ == "__main__":
    block()
    cylinder()
    sphere()
    ogive()
    user_defined()
    component()
