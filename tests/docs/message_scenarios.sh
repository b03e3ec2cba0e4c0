# Sourced by run_guide.py after the guides' session, in its environment:
# makes each situation of the authoring guide's table of messages in a
# scratch help directory, from the example sources the session left in
# ~/booklet, and prints what kohcfg (and kohwebx) say, with the exit status.
export PATH="$HOME/halvern/build/bin:$PATH"
help=$HOME/messages

run() {
    echo "\$ $*"
    "$@"
    echo "exit status $?"
}

# An empty help directory with the product directory p (and p/en_us).
fresh() {
    rm -rf "$help"
    mkdir -p "$help/p/en_us"
    cd "$help" || exit 1
}

# pack FOLDER ARCHIVE [ZIP OPTIONS]: the folder's files as a component archive.
pack() {
    local folder=$1 archive=$2
    shift 2
    (cd "$folder" && zip -q -r "$@" "$archive" .)
}

# edited SOURCE FILE SED-SCRIPT: a copy of a component's sources with one file edited.
edited() {
    rm -rf "$HOME/edited"
    cp -r "$1" "$HOME/edited"
    sed -i "$3" "$HOME/edited/$2"
    echo "$HOME/edited"
}

fresh
pack ~/booklet/main "$help/p/my-guide.zip" -0
run kohcfg install /wdir p

fresh
pack ~/booklet/main "$help/p/main.zip"
run kohcfg install /wdir p

fresh
pack ~/booklet/main "$help/p/en_us/main.zip" -0
run kohcfg install /wdir p /nls /quiet
run kohcfg addcomp /ostra /prod booklet /lang en_us /comp faq /wdir p
run kohcfg install /wdir p /nls
run kohcfg regen /prod widget
run kohcfg remove widget

fresh
pack ~/booklet/main "$help/p/main.zip" -0
pack "$(edited ~/booklet/faq control/nav.htm 's#"$main/frame.htm">_Under Widget Booklet#"main/nothere.htm">_After Nowhere#')" "$help/p/faq.zip" -0
run kohcfg install /wdir p
run kohcfg remcomp /ostra /prod booklet /lang en_us /comp faq
run kohcfg install /ostra /wdir p

fresh
pack "$(edited ~/booklet/main control/helpcfg.htm 's#</h1>##')" "$help/p/main.zip" -0
run kohcfg install /wdir p

fresh
pack "$(edited ~/booklet/main control/helpcfg.htm 's#booklet: #my-help: #')" "$help/p/main.zip" -0
run kohcfg install /wdir p

fresh
pack ~/booklet/main "$help/p/main.zip" -0
pack "$(edited ~/booklet/faq control/nav.htm 's#<ol>#<ul><li>!nav.htm</ul><ol>#')" "$help/p/faq.zip" -0
run kohcfg install /wdir p

fresh
pack ~/booklet/main "$help/p/main.zip" -0
mkdir kohelp.cfg
run kohcfg install /wdir p
rmdir kohelp.cfg

fresh
pack ~/booklet/main "$help/p/main.zip" -0
head -c 2000 /dev/zero | tr '\0' x > kohelp.cfg
run kohcfg install /wdir p
run kohcfg list

fresh
rm -rf "$HOME/edited" && cp -r ~/booklet/main "$HOME/edited" && mkdir -p "$HOME/edited/updates/sub"
echo '<html><body><ul><li><a href="sub/x.htm">X</a> 2024/03/01</ul></body></html>' > "$HOME/edited/updates/updates.htm"
echo x > "$HOME/edited/updates/sub/x.htm"
pack "$HOME/edited" "$help/p/main.zip" -0
run kohcfg install /wdir p

fresh
rm -rf "$HOME/edited" && cp -r ~/booklet/main "$HOME/edited" && mkdir -p "$HOME/edited/updates"
echo '<html><body><ul><li><a href="kohelp.cfg">X</a> 2024/03/01</ul></body></html>' > "$HOME/edited/updates/updates.htm"
echo x > "$HOME/edited/updates/kohelp.cfg"
pack "$HOME/edited" "$help/p/main.zip" -0
run kohcfg install /wdir p

fresh
rm -rf "$HOME/edited" && cp -r ~/booklet/main "$HOME/edited" && mkdir -p "$HOME/edited/updates/sub"
echo '<html><body><ul><li><a href="sub/x.htm">X</a> 2024/03/01</ul></body></html>' > "$HOME/edited/updates/updates.htm"
echo x > "$HOME/edited/updates/sub/x.htm"
pack "$HOME/edited" "$help/p/main.zip" -0
mkdir -p "$HOME/elsewhere" && ln -s "$HOME/elsewhere" "$help/p/sub"
run kohcfg install /wdir p

# An archive whose read fails (the test seam fails the first).
fresh
pack ~/booklet/main "$help/p/main.zip" -0
pack ~/booklet/faq "$help/p/guide.zip" -0
KOH_FAULTS=read:guide.zip:1 run kohcfg install /wdir p

# A run interrupted at a step the test seam chooses; then a run killed
# there, rolled back by the next command.
fresh
pack ~/booklet/main "$help/p/main.zip" -0
pack ~/booklet/faq "$help/p/faq.zip" -0
kohcfg install /wdir p /quiet
KOH_FAULTS=signal:faq.toc:2:INT run kohcfg regen /prod booklet /quiet
KOH_FAULTS=signal:faq.toc:2:KILL kohcfg regen /prod booklet /quiet
run kohcfg list /prod booklet /comp faq

# A disk that takes no more, or a read-only file system, when the journal
# is made (the test seam refuses it); a copy the run cannot remove, left to
# the next command; a file the system refuses to put in place.
fresh
pack ~/booklet/main "$help/p/main.zip" -0
pack ~/booklet/faq "$help/p/faq.zip" -0
kohcfg install /wdir p /quiet
KOH_FAULTS=open:kohelp.jnl:1:28 run kohcfg regen /prod booklet /quiet
KOH_FAULTS=open:kohelp.jnl:1:30 run kohcfg regen /prod booklet /quiet
KOH_FAULTS='unlink:faq.toc.kohbak*:1:9:0' run kohcfg regen /prod booklet /quiet
run kohcfg list /prod booklet /comp faq
# A file the system refuses to put in place (as an immutable one).
KOH_FAULTS=rename:kohelp.cfg:1:9 run kohcfg regen /prod booklet /quiet
