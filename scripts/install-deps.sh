#!/bin/bash
# Installs every Debian package the build and the tests need, and stops a
# system nginx, tinyproxy or danted that listens on port 80, where the e2e
# suite starts its own servers and proxies on loopback addresses.
# Runs as root on Debian 12, without standard input; safe to run again:
# when everything is present it only asks dpkg and the listening sockets.
set -euo pipefail

export DEBIAN_FRONTEND=noninteractive

packages=(
  # build
  cmake make g++ clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  # vexapack reads the packed package with libmsi (its pkg-config file needs glib's)
  libmsi-dev libglib2.0-dev pkg-config
  g++-mingw-w64-i686 g++-mingw-w64-i686-posix
  # running the launcher; wine32 is also all that the e2e suite's 32-bit
  # prefix (VEXA_WINE_ARCH=win32) needs
  wine wine32:i386 wine64 xvfb xauth wixl
  # end-to-end tests and benchmarks
  python3 python3-pytest python3-pytest-xdist
  # a Japanese font with Latin letters, for the dialogs of a Japanese setup under Wine,
  # and DejaVu Sans for Greek: the fonts that Wine's message font is linked to in
  # the Unicode text tests
  fonts-ipafont-gothic fonts-dejavu-core
  # nginx with its TLS module and openssl for the HTTPS test bed's CA and servers
  nginx tinyproxy dante-server osslsigncode openssl imagemagick curl hyperfine
  # GNU time: the benchmarks' peak resident memory of a program (bench/measured_run.py)
  time
  # ss, which finds a system daemon on the port the tests' servers take
  iproute2
  # the packed launcher's resources read back (tests/e2e/test_stub_identity.py);
  # Wine's own fonts (Marlett draws the caption buttons of the screenshots)
  python3-pefile fonts-wine
  # vexapack inspect reads the signer of an Authenticode signature (PKCS#7)
  libssl-dev
)

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps.sh: must run as root" >&2
  exit 1
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi

# The suite's servers listen on port 80 of 127.0.0.N; a system daemon there
# (on 0.0.0.0, [::] or a loopback address) takes the port from every lease.
# Only the system's own instance is stopped, told by the pid file its
# service writes: the suite's servers of another run on this machine are no
# services, and `service danted status` says 0 on Debian 12 even when no
# system danted runs.
declare -A system_pid_files=(
  [nginx]=/run/nginx.pid
  [tinyproxy]=/run/tinyproxy/tinyproxy.pid
  [danted]=/run/danted.pid
)

stop_daemons_on_test_port() {
  local service listeners pid
  listeners=$(ss -Hltnp 'sport = :80' 2>/dev/null || true)
  for service in nginx tinyproxy danted; do
    pid=$(cat "${system_pid_files[$service]}" 2>/dev/null || true)
    [[ $pid =~ ^[0-9]+$ ]] || continue
    grep -q "(\"$service\",pid=$pid," <<<"$listeners" || continue
    echo "install-deps.sh: the system's $service (pid $pid) listens on port 80; stopping it"
    if service "$service" stop >/dev/null 2>&1 && ! kill -0 "$pid" 2>/dev/null; then
      echo "install-deps.sh: stopped the system's $service"
    else
      echo "install-deps.sh: could not stop the system's $service (pid $pid)" >&2
    fi
  done
}

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  if [ "$status" != "installed" ]; then
    missing+=("$package")
  fi
done

# The HTTPS test bed serves over nginx's TLS module; a build without it
# would fail every HTTPS test at its server's start.
check_nginx_tls() {
  if ! nginx -V 2>&1 | grep -q -- --with-http_ssl_module; then
    echo "install-deps.sh: this nginx has no http_ssl_module (the HTTPS tests need it)" >&2
    exit 1
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps.sh: all packages present"
  check_nginx_tls
  stop_daemons_on_test_port
  exit 0
fi

echo "install-deps.sh: installing ${missing[*]}"

# Keep the daemons we install (nginx, tinyproxy, danted) from starting as a
# side effect: the tests start their own on loopback.
policy=/usr/sbin/policy-rc.d
made_policy=0
if [ ! -e "$policy" ]; then
  printf '#!/bin/sh\nexit 101\n' > "$policy"
  chmod 755 "$policy"
  made_policy=1
fi
cleanup() { if [ "$made_policy" -eq 1 ]; then rm -f "$policy"; fi; }
trap cleanup EXIT

apt-get update -q
apt-get install -y -q "${missing[@]}" </dev/null

check_nginx_tls
# A daemon started anyway (no policy support) must not hold the tests' port.
stop_daemons_on_test_port
echo "install-deps.sh: done"
