package qel.dov;

import java.util.ArrayList;
import java.util.List;

// Test stand-in for the app's activity class: each method the core calls records its name and
// arguments and returns a value the test set. The native methods are the core's entry points.
public class Kestrova {
    static {
        System.loadLibrary("kestrova");
    }

    public static Kestrova activity = new Kestrova();
    public static String baseInfo = "";
    public static String versionName = "";
    public static boolean network = false;
    public static boolean throwing = false;
    private static final List<String> calls = new ArrayList<>();

    private static String lastArgument = "";

    private static void record(String... parts) {
        calls.add(String.join("|", parts));
        lastArgument = parts[parts.length - 1];
        if (throwing) throw new IllegalStateException("asked to throw");
    }

    // Every recorded call since the last take, one per line.
    public static String takeCalls() {
        String all = String.join("\n", calls);
        calls.clear();
        return all;
    }

    public static void reset() {
        activity = new Kestrova();
        baseInfo = "";
        versionName = "";
        network = false;
        throwing = false;
        calls.clear();
    }

    public static void dropActivity() {
        activity = null;
    }

    // Code points of a text, as the test sees what arrived intact.
    public static String codePoints(String text) {
        StringBuilder out = new StringBuilder();
        text.codePoints().forEach(cp -> out.append(Integer.toHexString(cp)).append(' '));
        return out.toString().trim();
    }

    public static String lastArgumentCodePoints() {
        return codePoints(lastArgument);
    }

    // A version text outside the basic plane and with a NUL inside, to check the way back.
    public static void useAwkwardVersionName() {
        versionName = "\uD83D\uDE00\u4E2D\u0000x";
    }

    public static Object KestrovaActivity() {
        calls.add("KestrovaActivity");
        return activity;
    }

    public String getBaseInfo() {
        record("getBaseInfo");
        return baseInfo;
    }

    public String getVersionName() {
        record("getVersionName");
        return versionName;
    }

    public void setUserInfo(String key, String value) {
        record("setUserInfo", key, value);
    }

    public void enterCharge(String id, String kind, String matchId, String money) {
        record("enterCharge", id, kind, matchId, money);
    }

    public void enterVersionUpdate(String url, boolean force) {
        record("enterVersionUpdate", url, Boolean.toString(force));
    }

    public boolean networkIsOk() {
        record("networkIsOk");
        return network;
    }

    public void entryLogin(String name, int id) {
        record("entryLogin", name, Integer.toString(id));
    }

    public void entryFeedback() {
        record("entryFeedback");
    }

    public void entryJuzi() {
        record("entryJuzi");
    }

    public static void logEvent(String text) {
        record("logEvent", text);
    }

    // The core's entry points, called here the way the app calls them.
    public native void cppSaveString(String key, String value);
    public native String cppGetString(String key);
    public native void cppRefreshPrizeList();
    public native void cppRestart();
    public native void cppSetCoin(int amount);
    public native void cppExit();

    public static void saveString(String key, String value) { new Kestrova().cppSaveString(key, value); }
    public static String getString(String key) {
        String value = new Kestrova().cppGetString(key);
        return value == null ? "<null>" : value;
    }
    public static void refreshPrizeList() { new Kestrova().cppRefreshPrizeList(); }
    public static void restart() { new Kestrova().cppRestart(); }
    public static void setCoin(int amount) { new Kestrova().cppSetCoin(amount); }
    public static void exit() { new Kestrova().cppExit(); }
}
