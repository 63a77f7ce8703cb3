#!/usr/bin/env bash
# Regenerates the expected rectangles of the layout fixtures with headless Chromium.
# Each zarn-layout/tests/fixtures/NAME.json ({"viewport": [w, h], "tree": {...}}) becomes an HTML
# page whose script writes every node's getBoundingClientRect as JSON into the DOM; the result is
# stored as zarn-layout/tests/fixtures/expected/NAME.json. Needs Debian's chromium package; CI
# does not run this, it reads the committed expected files.
#   scripts/layout_fixtures.sh [NAME...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$root/zarn-layout/tests/fixtures
browser=$(command -v chromium || command -v chromium-browser || true)
[ -n "$browser" ] || { echo "layout_fixtures: install chromium (apt-get install chromium)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$dir"/*.json; do names+=("$(basename "$f" .json)"); done
fi
for name in "${names[@]}"; do
  python3 - "$dir/$name.json" "$work/$name.html" <<'PY'
import json, sys, html
doc = json.load(open(sys.argv[1]))
vw, vh = doc.get("viewport", [800, 600])
def node(n):
    style = dict(n.get("style", {}))
    words = None
    if "content" in n: words = [n["content"]]
    if "text" in n: words = n["text"]
    css = ""
    if any(k.startswith("border") for k in style): css += "border-style:solid;border-color:black;"
    if words is not None:
        # Word boxes wrap like text; the leaf is a block container of inline boxes.
        css += "display:block;font-size:0;line-height:0;"
        style.pop("display", None)
    css += "".join(f"{k}:{v};" for k, v in style.items())
    inner = ""
    if words is not None:
        inner = "".join(f'<span class="w" style="width:{w}px;height:{h}px"></span>' for w, h in words)
    else:
        inner = "".join(node(c) for c in n.get("children", []))
    return f'<div data-n style="{html.escape(css)}">{inner}</div>'
page = f"""<!doctype html><html><head><style>
body{{margin:0}}
#host{{display:flex;align-items:flex-start;width:{vw}px;height:{vh}px}}
[data-n]{{box-sizing:border-box;position:relative;display:flex;border:0 solid black}}
.w{{display:inline-block;vertical-align:top}}
</style></head><body><div id="host">{node(doc["tree"])}</div><pre id="out"></pre><script>
function rect(e) {{
  const r = e.getBoundingClientRect();
  const kids = [];
  for (const c of e.children) if (c.hasAttribute('data-n')) kids.push(rect(c));
  return {{x: r.x, y: r.y, width: r.width, height: r.height, children: kids}};
}}
document.getElementById('out').textContent =
  'RECTS' + JSON.stringify(rect(document.querySelector('#host > [data-n]'))) + 'END';
</script></body></html>"""
open(sys.argv[2], "w").write(page)
PY
  "$browser" --headless --no-sandbox --disable-gpu --disable-background-networking \
    --disable-component-update --disable-sync --no-first-run --user-data-dir="$work/profile" \
    --dump-dom "file://$work/$name.html" 2>/dev/null > "$work/$name.dom"
  python3 - "$work/$name.dom" "$dir/expected/$name.json" <<'PY'
import json, re, sys, html
text = open(sys.argv[1]).read()
m = re.search(r"RECTS(.*?)END", text, re.S)
if not m: sys.exit("layout_fixtures: no rectangles in " + sys.argv[1])
rects = json.loads(html.unescape(m.group(1)))
json.dump(rects, open(sys.argv[2], "w"), indent=1)
open(sys.argv[2], "a").write("\n")
PY
  echo "layout_fixtures: $name"
done
