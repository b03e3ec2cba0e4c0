package com.halvern.help;

// Loads the help client library named by the first argument and calls its
// native methods; prints one result per line.
public class CorluneHelp {
    public static native int HtmlHelpNative(String data, int command, int data2);
    public static native int HtmlHelpShowAlphaNative(String library, String alphaId);

    public static void main(String[] args) {
        System.load(args[0]);
        System.out.println("open " + HtmlHelpNative(args[1], 40, 0));
        System.out.println("contents " + HtmlHelpNative("x", 11, -2));
        System.out.println("nulldata " + HtmlHelpNative(null, 11, 0));
        System.out.println("alpha " + HtmlHelpShowAlphaNative("map.txt", "intro"));
        System.out.println("nulllibrary " + HtmlHelpShowAlphaNative(null, "intro"));
        System.out.println("nullalpha " + HtmlHelpShowAlphaNative("map.txt", null));
    }
}
