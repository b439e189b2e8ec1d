#!/usr/bin/python3
"""A host folder as a FAT hard-disk image for DOSBox, and back.

    fat-image.py build FOLDER IMAGE [FREE]   prints the image's cylinder count
    fat-image.py extract IMAGE FOLDER

build makes IMAGE hold FOLDER's tree as the host DOS shows it: the names
upper-cased, each directory's entries created in the host DOS's directory
order (by the 11-character blank-padded name, so that a search on FAT, which
lists in creation order, lists them in the same order), the bytes and
modification times of files, and the attribute byte the host DOS reads
(no owner write permission adding read-only; without a value a file has the
archive bit, a directory none). The byte comes from the host DOS's own
reader, the build's dos-attrib (tools/dos-attrib.cpp), which the
environment variable DOSBOX_RUN_ATTRIB names: the same rules, the archive
bit back on a file changed since it was cleared among them.

The image has 16 heads of 63 sectors, the FAT file system at sector 63 (an
empty partition table: DOSBox then takes the file system at sector 63), and
room for the tree three times over, so that a run may copy it. With FREE
(bytes, a whole number of 512-byte clusters) the image has clusters of one
sector and exactly that much free space once the tree is on it: the clusters
beyond are marked bad, so they are neither free nor part of any file.

extract replaces FOLDER's contents by the image's tree: each name that the
folder held before keeps its host spelling (case), a name made in DOSBox is
the upper-case DOS name; the attribute byte goes back to user.DOSATTRIB in
text form and read-only takes the owner write permission away, as the host
DOS stores them.

Exit codes: 0 done, 3 the folder holds what a FAT image cannot show as the
host DOS does (the reason on standard error), 1 anything else.
"""
import errno
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile

HEADS = 16
SECTORS = 63
CYLINDER_BYTES = HEADS * SECTORS * 512
MAX_CYLINDERS = 1023
OFFSET = SECTORS * 512
ATTR_NAME = "user.DOSATTRIB"
READER = "DOSBOX_RUN_ATTRIB"
A_RDONLY, A_HIDDEN, A_SYSTEM, A_DIR, A_ARCH = 0x01, 0x02, 0x04, 0x10, 0x20
NAME_CHAR = r"[A-Za-z0-9!#$%&'()@^_`{}~-]"
NAME_83 = re.compile(r"^%s{1,8}(\.%s{1,3})?$" % (NAME_CHAR, NAME_CHAR))


class Refused(Exception):
    pass


def mtools(*args, capture=False, check=True):
    # Short names only (DOSBox reads no long ones), and no configuration of
    # the user's that could map drives or change names.
    env = dict(os.environ, MTOOLS_NO_VFAT="1", MTOOLS_SKIP_CHECK="1", MTOOLSRC="/dev/null")
    r = subprocess.run(list(args), env=env, stdout=subprocess.PIPE if capture else subprocess.DEVNULL,
                       stderr=subprocess.PIPE)
    if check and r.returncode != 0:
        raise RuntimeError("%s: %s" % (" ".join(args[:3]), r.stderr.decode(errors="replace").strip()))
    return r.stdout.decode("latin-1") if capture else None


def stored_attrs(paths):
    """The attribute byte the host DOS stores for each path, as a run of it
    reads the byte (the archive bit back on a file changed since its clear),
    or None where nothing is stored: from the host DOS's own reader, so that
    the image follows its rules rather than a second reading of them."""
    reader = os.environ.get(READER, "")
    if not reader:
        raise RuntimeError("%s names no attribute reader (the build's dos-attrib; tools/dosbox-run sets it)"
                           % READER)
    if not os.path.isfile(reader) or not os.access(reader, os.X_OK):
        raise RuntimeError("no attribute reader %s (build it first: cmake --build build)" % reader)
    if not paths:
        return []
    r = subprocess.run([reader], input=b"".join(os.fsencode(p) + b"\0" for p in paths),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    lines = r.stdout.decode("latin-1").split("\n")
    if r.returncode != 0 or lines[-1] != "" or len(lines) != len(paths) + 1 or \
            not all(re.fullmatch(r"-|[0-9a-f]{2}", line) for line in lines[:-1]):
        raise RuntimeError("the attribute reader %s failed: %s" % (reader, r.stderr.decode(errors="replace").strip()))
    return [None if line == "-" else int(line, 16) for line in lines[:-1]]


def dos_attrs(stored, st):
    a = stored
    if a is None:
        a = 0 if stat.S_ISDIR(st.st_mode) else A_ARCH
    if not st.st_mode & stat.S_IWUSR:
        a |= A_RDONLY
    return a & (A_ARCH | A_SYSTEM | A_HIDDEN | A_RDONLY)


def fcb_form(dos):
    name, _, ext = dos.partition(".")
    return name.ljust(8) + ext.ljust(3)


def entries(host_dir, rel):
    """The directory's entries in the host DOS's order: (host name, DOS name, stat)."""
    out = []
    seen = {}
    for host in os.listdir(host_dir):
        path = os.path.join(host_dir, host)
        st = os.lstat(path)
        where = (rel + "/" + host) if rel else host
        if stat.S_ISLNK(st.st_mode):
            raise Refused("the link %s (a FAT image holds no links)" % where)
        if not (stat.S_ISDIR(st.st_mode) or stat.S_ISREG(st.st_mode)):
            raise Refused("%s (a FAT image holds only files and directories)" % where)
        if not NAME_83.match(host):
            raise Refused("the name %s (the host DOS's alias would need a long name on the image)" % where)
        dos = host.upper()
        if dos in seen:
            raise Refused("the names %s and %s (the host DOS's alias would need a long name on the image)"
                          % (seen[dos], host))
        seen[dos] = host
        out.append((host, dos, st))
    out.sort(key=lambda e: fcb_form(e[1]).encode("latin-1"))
    return out


def boot_record(f):
    """The file system's layout from its boot sector."""
    f.seek(OFFSET)
    b = f.read(512)
    u16 = lambda o: b[o] | b[o + 1] << 8
    u32 = lambda o: u16(o) | u16(o + 2) << 16
    sector = u16(0x0B)
    per_cluster = b[0x0D]
    reserved = u16(0x0E)
    fats = b[0x10]
    root_entries = u16(0x11)
    total = u16(0x13) or u32(0x20)
    per_fat = u16(0x16)
    root_sectors = (root_entries * 32 + sector - 1) // sector
    data = total - reserved - fats * per_fat - root_sectors
    return sector, per_cluster, reserved, fats, per_fat, data // per_cluster


def leave_free(image, free):
    """Marks free clusters bad until exactly `free` bytes stay free."""
    with open(image, "r+b") as f:
        sector, per_cluster, reserved, fats, per_fat, clusters = boot_record(f)
        cluster_bytes = sector * per_cluster
        f.seek(OFFSET + reserved * sector)
        fat = bytearray(f.read(per_fat * sector))
        fat12 = clusters < 4085
        def get(n):
            if fat12:
                v = fat[n * 3 // 2] | fat[n * 3 // 2 + 1] << 8
                return v >> 4 if n & 1 else v & 0xFFF
            return fat[2 * n] | fat[2 * n + 1] << 8
        def set_bad(n):
            if fat12:
                i = n * 3 // 2
                v = fat[i] | fat[i + 1] << 8
                v = (v & 0x000F) | 0xFF70 if n & 1 else (v & 0xF000) | 0x0FF7
                fat[i], fat[i + 1] = v & 0xFF, v >> 8
            else:
                fat[2 * n], fat[2 * n + 1] = 0xF7, 0xFF
        keep = free // cluster_bytes
        free_now = [n for n in range(2, clusters + 2) if get(n) == 0]
        if len(free_now) < keep:
            raise RuntimeError("the image has only %d free clusters" % len(free_now))
        for n in free_now[keep:]:
            set_bad(n)
        for copy in range(fats):
            f.seek(OFFSET + (reserved + copy * per_fat) * sector)
            f.write(fat)


def build(folder, image, free=None):
    tree = []  # (host path, DOS path on the image, is_dir, stat)

    def walk(host_dir, rel, dos_dir):
        for host, dos, st in entries(host_dir, rel):
            path = os.path.join(host_dir, host)
            dos_path = dos_dir + "/" + dos
            tree.append((path, dos_path, stat.S_ISDIR(st.st_mode), st))
            if stat.S_ISDIR(st.st_mode):
                walk(path, (rel + "/" + host) if rel else host, dos_path)

    walk(folder, "", "::")
    attrs = [dos_attrs(a, st) for a, (_, _, _, st) in zip(stored_attrs([e[0] for e in tree]), tree)]
    data = sum(st.st_size for _, _, is_dir, st in tree if not is_dir)
    cluster_switch = []
    if free is None:
        need = 3 * data + 8192 * len(tree) + 32 * 1024 * 1024
    else:
        if free % 512:
            raise Refused("%d bytes free (DOSBox's free space on a FAT image is whole 512-byte clusters)" % free)
        # Clusters of one sector: FAT16 holds at most 65524 of them.
        need = data + 1024 * len(tree) + free + 4 * 1024 * 1024
        if need > 65000 * 512:
            raise Refused("%d bytes free (more than a FAT image of 512-byte clusters holds)" % free)
        cluster_switch = ["-c", "1"]
    cylinders = -(-need // CYLINDER_BYTES)
    if cylinders > MAX_CYLINDERS:
        raise Refused("a tree of %d bytes (more than a FAT16 image of DOSBox's geometry holds three times over)"
                      % data)
    total = cylinders * HEADS * SECTORS
    with open(image, "wb") as f:
        f.truncate(total * 512)
    target = "%s@@%d" % (image, OFFSET)
    mtools("mformat", "-i", target, "-T", str(total - SECTORS), "-h", str(HEADS), "-s", str(SECTORS),
           "-H", str(SECTORS), *cluster_switch, "::")
    # Directories in order, each before what it holds; a directory's
    # entries in the host DOS's order, since FAT lists in creation order.
    for path, dos_path, is_dir, st in tree:
        if is_dir:
            mtools("mmd", "-i", target, dos_path)
        else:
            mtools("mcopy", "-m", "-i", target, path, dos_path)
    groups = {}
    for a, (_, dos_path, _, _) in zip(attrs, tree):
        groups.setdefault(a, []).append(dos_path)
    for a, paths in sorted(groups.items()):
        flags = [("+" if a & bit else "-") + letter
                 for bit, letter in ((A_ARCH, "a"), (A_SYSTEM, "s"), (A_HIDDEN, "h"), (A_RDONLY, "r"))]
        for start in range(0, len(paths), 200):
            mtools("mattrib", "-i", target, *flags, *paths[start:start + 200])
    if free is not None:
        leave_free(image, free)
    print(cylinders)


def listing(target):
    """DOS path below the root -> attribute byte (without the directory bit)."""
    out = {}
    # mattrib -/ fails on a tree with an empty directory after listing it
    # whole; the root's own line shows that the image was read.
    text = mtools("mattrib", "-i", target, "-/", "::/", capture=True, check=False)
    if not any(line.endswith(" ::/") for line in text.splitlines()):
        raise RuntimeError("mattrib cannot read the image")
    for line in text.splitlines():
        at = line.find("::/")
        if at < 0 or not line[at + 3:]:
            continue
        letters = line[:at]
        a = 0
        for letter, bit in (("A", A_ARCH), ("S", A_SYSTEM), ("H", A_HIDDEN), ("R", A_RDONLY)):
            if letter in letters:
                a |= bit
        out[line[at + 3:].rstrip("/")] = a
    return out


def make_writable(path):
    for top, dirs, files in os.walk(path):
        for n in dirs + files:
            p = os.path.join(top, n)
            if not os.path.islink(p):
                os.chmod(p, os.lstat(p).st_mode | stat.S_IWUSR)


def extract(image, folder):
    target = "%s@@%d" % (image, OFFSET)
    # The host spelling of every name the folder holds, by DOS path.
    spelling = {}
    for top, dirs, files in os.walk(folder):
        rel = os.path.relpath(top, folder)
        for n in dirs + files:
            dos_rel = "/".join(p.upper() for p in ([] if rel == "." else rel.split("/")) + [n])
            spelling[dos_rel] = n
    attrs = listing(target)
    out = tempfile.mkdtemp(dir=os.path.dirname(os.path.abspath(image)))
    try:
        if attrs:
            mtools("mcopy", "-s", "-n", "-m", "-i", target, "::/", out + "/")
        make_writable(folder)
        for n in os.listdir(folder):
            p = os.path.join(folder, n)
            if os.path.isdir(p) and not os.path.islink(p):
                shutil.rmtree(p)
            else:
                os.unlink(p)
        read_only = []

        def move(src_dir, dst_dir, dos_dir):
            for n in sorted(os.listdir(src_dir)):
                dos_rel = (dos_dir + "/" + n) if dos_dir else n
                dst = os.path.join(dst_dir, spelling.get(dos_rel, n))
                src = os.path.join(src_dir, n)
                if os.path.isdir(src):
                    os.mkdir(dst)
                    move(src, dst, dos_rel)
                    os.utime(dst, ns=(os.stat(src).st_atime_ns, os.stat(src).st_mtime_ns))
                else:
                    os.rename(src, dst)
                a = attrs.get(dos_rel, 0)
                try:
                    os.setxattr(dst, ATTR_NAME, b"0x%x\0" % (a | (A_DIR if os.path.isdir(dst) else 0)))
                except OSError as e:
                    # A folder that holds no extended attributes gets the
                    # tree without them.
                    if e.errno not in (errno.ENOTSUP, errno.EOPNOTSUPP):
                        raise
                if a & A_RDONLY:
                    read_only.append(dst)

        move(out, folder, "")
        for p in reversed(read_only):
            os.chmod(p, os.stat(p).st_mode & ~stat.S_IWUSR)
    finally:
        make_writable(out)
        shutil.rmtree(out, ignore_errors=True)


def main():
    if not (sys.argv[1:2] == ["build"] and len(sys.argv) in (4, 5) and sys.argv[4:5] != [""] and
            all(c.isdigit() for c in "".join(sys.argv[4:5])) or sys.argv[1:2] == ["extract"] and len(sys.argv) == 4):
        print("usage: fat-image.py build FOLDER IMAGE [FREE] | extract IMAGE FOLDER", file=sys.stderr)
        return 1
    try:
        if sys.argv[1] == "build":
            build(sys.argv[2], sys.argv[3], int(sys.argv[4]) if len(sys.argv) == 5 else None)
        else:
            extract(sys.argv[2], sys.argv[3])
    except Refused as e:
        print(e, file=sys.stderr)
        return 3
    except (OSError, RuntimeError) as e:
        print("fat-image: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
