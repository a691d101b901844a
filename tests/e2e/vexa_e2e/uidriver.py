"""Python side of out/test-helpers/uidriver.exe: drive windows by caption."""

import time

from .paths import helper

IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7
# The static text control of a message box.
MESSAGE_TEXT = 0xFFFF


class UiError(AssertionError):
    pass


class Watch:
    """A search for a window that was already running when UiDriver.watch returned."""

    def __init__(self, program, timeout: float):
        self._program = program
        self._timeout = timeout

    def seen(self) -> bool:
        """True when the window appeared within the watch's time-out (waits for it to end)."""
        try:
            return self._program.wait(timeout=self._timeout + 30) == 0
        finally:
            self._program.kill()

    def stop(self):
        self._program.kill()


class UiDriver:
    """Every method runs one uidriver.exe command in the prefix.

    Methods that act on a window wait up to `wait` seconds for the window
    (and the control) to appear, then raise UiError if it has not.
    """

    def __init__(self, prefix):
        self.prefix = prefix
        self.exe = helper("uidriver")

    def _run(self, *args, wait=None, timeout=60.0):
        options = ["--wait", str(int(wait * 1000))] if wait else []
        return self.prefix.run(self.exe, *options, *map(str, args), timeout=timeout + (wait or 0))

    def _checked(self, *args, wait=None) -> str:
        result = self._run(*args, wait=wait)
        if result.returncode != 0:
            raise UiError(f"uidriver {' '.join(map(str, args))}: exit {result.returncode}: {result.stderr.strip()}\n"
                          f"windows on screen: {self.windows()}\n{self.prefix.snapshot_for_failure()}")
        return result.stdout

    @staticmethod
    def _unescape(text: str) -> str:
        out, index = [], 0
        while index < len(text):
            if text[index] == "\\" and index + 1 < len(text):
                out.append({"n": "\n", "r": "\r", "t": "\t"}.get(text[index + 1], text[index + 1]))
                index += 2
            else:
                out.append(text[index])
                index += 1
        return "".join(out)

    @staticmethod
    def _lines(output: str):
        return output.split("\n")[:-1] if output else []

    # ---- waiting ----------------------------------------------------------

    def wait(self, caption: str, timeout=10.0) -> bool:
        """True once a visible top-level window has exactly this caption."""
        return self._run("wait", caption, int(timeout * 1000), timeout=timeout + 30).returncode == 0

    def watch(self, caption: str, timeout=120.0) -> "Watch":
        """Starts looking for CAPTION in the background and returns once the
        driver is looking, so that a window which lives only a moment after
        the program under test starts is not missed. Watch.seen() tells."""
        program = self.prefix.start(self.exe, "wait", caption, int(timeout * 1000))
        deadline = time.monotonic() + 60
        while "looking" not in program.stdout and program.poll() is None:
            if time.monotonic() > deadline:
                program.kill()
                raise UiError(f"uidriver wait {caption!r} did not start looking within 60 s")
            time.sleep(0.05)
        return Watch(program, timeout)

    def gone(self, caption: str, timeout=10.0) -> bool:
        """True once no visible top-level window has this caption."""
        return self._run("gone", caption, int(timeout * 1000), timeout=timeout + 30).returncode == 0

    # ---- reading ----------------------------------------------------------

    def windows(self):
        """[(caption, class)] of the visible top-level windows."""
        output = self._run("windows").stdout
        return [tuple(line.split("\t", 1)) for line in self._lines(output)]

    def controls(self, caption: str, wait=5.0):
        """[(id, class, text)] of the window's child controls."""
        rows = []
        for line in self._lines(self._checked("controls", caption, wait=wait)):
            control_id, class_name, text = (line.split("\t", 2) + ["", ""])[:3]
            rows.append((int(control_id), class_name, self._unescape(text)))
        return rows

    def text(self, caption: str, control_id: int, wait=5.0) -> str:
        output = self._checked("text", caption, control_id, wait=wait)
        return output[:-1] if output.endswith("\n") else output

    def message_text(self, caption: str, wait=5.0) -> str:
        """The text of the message box with this caption."""
        return self.text(caption, MESSAGE_TEXT, wait=wait)

    def enabled(self, caption: str, control_id: int, wait=5.0) -> bool:
        return self._checked("enabled", caption, control_id, wait=wait).strip() == "1"

    def items(self, caption: str, list_id: int, wait=5.0):
        return self._lines(self._checked("items", caption, list_id, wait=wait))

    def selected(self, caption: str, list_id: int, wait=5.0) -> int:
        return int(self._checked("selected", caption, list_id, wait=wait).strip())

    def rect(self, caption: str, wait=5.0):
        """(left, top, right, bottom) of the window on the screen."""
        return tuple(int(part) for part in self._checked("rect", caption, wait=wait).split())

    def needed(self, caption: str, control_id: int, points: int = 8, wait=5.0):
        """(height, needed height) of a static: its client height and what its text needs at its
        width in the system's message font of POINTS points, the font of a setup without CharFont."""
        return tuple(int(part) for part in self._checked("needed", caption, control_id, points, wait=wait).split())

    # ---- acting -----------------------------------------------------------

    def click(self, caption: str, control_id: int, wait=5.0):
        """Posts the click of button CONTROL_ID (IDOK, IDCANCEL, IDYES, IDNO...)."""
        self._checked("click", caption, control_id, wait=wait)

    def type(self, caption: str, control_id: int, text: str, wait=5.0):
        """Sets the text of an edit control."""
        self._checked("type", caption, control_id, text, wait=wait)

    def select(self, caption: str, list_id: int, index: int, wait=5.0):
        self._checked("select", caption, list_id, index, wait=wait)

    def dblclick(self, caption: str, list_id: int, index: int, wait=5.0):
        self._checked("dblclick", caption, list_id, index, wait=wait)

    def close(self, caption: str, wait=5.0):
        self._checked("close", caption, wait=wait)
