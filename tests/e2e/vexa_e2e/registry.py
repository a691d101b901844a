"""Reading the files that `reg export` writes (UTF-16, "Version 5.00")."""

ROOTS = {
    "HKLM": "HKEY_LOCAL_MACHINE",
    "HKCU": "HKEY_CURRENT_USER",
    "HKCR": "HKEY_CLASSES_ROOT",
    "HKU": "HKEY_USERS",
    "HKCC": "HKEY_CURRENT_CONFIG",
}


def full_key_name(key: str) -> str:
    """HKCU\\Software\\X -> HKEY_CURRENT_USER\\Software\\X."""
    root, _, rest = key.partition("\\")
    root = ROOTS.get(root.upper(), root.upper())
    return f"{root}\\{rest}" if rest else root


def _quoted(text: str, start: int):
    """Reads a quoted .reg string beginning at text[start] == '"'; returns (value, end)."""
    out = []
    index = start + 1
    while index < len(text):
        char = text[index]
        if char == "\\" and index + 1 < len(text):
            escaped = text[index + 1]
            out.append({"n": "\n", "r": "\r", "0": "\0"}.get(escaped, escaped))
            index += 2
        elif char == '"':
            return "".join(out), index + 1
        else:
            out.append(char)
            index += 1
    raise ValueError(f"unterminated string in {text!r}")


def _data(text: str):
    """Turns the right-hand side of a value line into a Python value."""
    if text.startswith('"'):
        return _quoted(text, 0)[0]
    kind, _, payload = text.partition(":")
    if kind == "dword":
        return int(payload, 16)
    raw = bytes(int(byte, 16) for byte in payload.split(",") if byte.strip())
    if kind == "hex":
        return raw
    code = int(kind[4:-1], 16)  # hex(N)
    if code == 2:  # REG_EXPAND_SZ
        return raw.decode("utf-16-le").rstrip("\0")
    if code == 7:  # REG_MULTI_SZ
        return [part for part in raw.decode("utf-16-le").split("\0") if part]
    if code == 0xB:  # REG_QWORD
        return int.from_bytes(raw, "little")
    return raw


def _logical_lines(text: str):
    """Joins the lines that a trailing backslash continues (long hex data)."""
    pending = ""
    for line in text.splitlines():
        stripped = line.strip()
        if pending:
            stripped = pending + stripped
            pending = ""
        if stripped.endswith("\\") and ("=hex" in stripped):
            pending = stripped[:-1]
            continue
        yield stripped
    if pending:
        yield pending


def parse_export(text: str, key: str) -> dict:
    """Values of exactly `key` (not its subkeys): name -> value; '' is the default value."""
    wanted = full_key_name(key).lower()
    values = {}
    inside = False
    for line in _logical_lines(text):
        if line.startswith("[") and line.endswith("]"):
            inside = line[1:-1].lower() == wanted
            continue
        if not inside or not line or line.startswith(";"):
            continue
        if line.startswith("@="):
            values[""] = _data(line[2:])
        elif line.startswith('"'):
            name, end = _quoted(line, 0)
            values[name] = _data(line[end + 1:])
    return values
