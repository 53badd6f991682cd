"""Every place that names the project's version names CMakeLists.txt's, as
packaging/new-version.sh writes them: a place left behind would ship a
package, a page or a file name of another version."""

import pathlib
import re
import sys

top = pathlib.Path(sys.argv[1])


def read(name):
    return (top / name).read_text(encoding="utf-8")


version = re.search(r"^project\(pathloss VERSION ([0-9.]+)", read("CMakeLists.txt"), re.M)[1]
found = {
    "NEWS's newest release": re.findall(r"^\* Version (\S+) ", read("NEWS"), re.M)[:1],
    "packaging/debian/changelog": [re.match(r"pathloss \(([^-)]+)", read("packaging/debian/changelog"))[1]],
    "packaging/pathloss.spec": re.findall(r"^Version: *(\S+)", read("packaging/pathloss.spec"), re.M),
    "packaging/PKGBUILD": re.findall(r"^pkgver=(\S+)", read("packaging/PKGBUILD"), re.M),
    "man/pathloss.1": re.findall(r'^\.TH .*"pathloss (\S+)"', read("man/pathloss.1"), re.M),
    "man/es/pathloss.1": re.findall(r'^\.TH .*"pathloss (\S+)"', read("man/es/pathloss.1"), re.M),
    "README.md's file names": re.findall(r"pathloss[-_ ]([0-9]+\.[0-9]+\.[0-9]+)", read("README.md")),
}
wrong = [f"{place} names {', '.join(sorted(set(names) - {version}) or ['no version'])}"
         for place, names in found.items() if not names or set(names) != {version}]
for each in wrong:
    print(f"versions: {each}, not {version} (packaging/new-version.sh writes them all)")
sys.exit(1 if wrong else 0)
