#!/usr/bin/python3
"""Writes the camera body drawn for every calibrated camera as an OBJ file, for balsam to turn into
qml/meshes/cam.mesh:

    scripts/make-cam-mesh.py /tmp/cam.obj
    QT_QPA_PLATFORM=offscreen /usr/lib/qt6/bin/balsam /tmp/cam.obj -o /tmp/cam
    cp /tmp/cam/meshes/cam.mesh qml/meshes/cam.mesh

Units are those of the camera node before its scale of 0.25: a box body behind the eye, a lens that
opens towards -z (where a Qt camera looks) with its front at z = -0.6, so that the lens front sits at
the camera's origin once the body is placed at z = 0.15, and a viewfinder on top (+y, the camera's up).
Faces are flat-shaded: each has its own vertices and normal.
"""
import sys

verts, norms, faces = [], [], []


def sub(a, b):
    return tuple(x - y for x, y in zip(a, b))


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def quad(a, b, c, d):
    n = cross(sub(b, a), sub(c, a))
    length = sum(x * x for x in n) ** 0.5
    norms.append(tuple(x / length for x in n))
    base, ni = len(verts), len(norms)
    verts.extend((a, b, c, d))
    faces.append([(base + 1, ni), (base + 2, ni), (base + 3, ni)])
    faces.append([(base + 1, ni), (base + 3, ni), (base + 4, ni)])


def box(x0, x1, y0, y1, z0, z1):
    quad((x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1))
    quad((x0, y0, z1), (x0, y1, z1), (x0, y1, z0), (x0, y0, z0))
    quad((x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0))
    quad((x0, y0, z1), (x0, y0, z0), (x1, y0, z0), (x1, y0, z1))
    quad((x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1))
    quad((x1, y0, z0), (x0, y0, z0), (x0, y1, z0), (x1, y1, z0))


box(-0.4, 0.4, -0.3, 0.3, -0.2, 0.6)
back, front, zb, zf = 0.2, 0.32, -0.2, -0.6
B = [(-back, -back, zb), (back, -back, zb), (back, back, zb), (-back, back, zb)]
F = [(-front, -front, zf), (front, -front, zf), (front, front, zf), (-front, front, zf)]
for i in range(4):
    j = (i + 1) % 4
    quad(B[i], F[i], F[j], B[j])
quad(F[3], F[2], F[1], F[0])
box(-0.15, 0.15, 0.3, 0.45, 0.0, 0.4)

with open(sys.argv[1], "w") as out:
    out.write("o cam\n")
    for v in verts:
        out.write("v %g %g %g\n" % v)
    for n in norms:
        out.write("vn %g %g %g\n" % n)
    for face in faces:
        out.write("f " + " ".join("%d//%d" % p for p in face) + "\n")
