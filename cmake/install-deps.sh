# Sourced by the scripts in scripts/: installs the Debian packages listed in
# cmake/debian-packages.txt that are not installed yet.
kvq_install_deps() {
    local list missing=()
    list=$(grep -v '^\s*#' "$(dirname "${BASH_SOURCE[0]}")/debian-packages.txt" | grep -v '^\s*$')
    for p in $list; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
