// Runs inside the game's script before main: the stored preferences on the browser's lasting
// storage, the assets' place, the command line from the page address, and sound that starts
// with the first touch.
Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  ENV["XDG_DATA_HOME"] = "/data";
  ENV["KORVANTA_ASSETS"] = "/assets";
  FS.mkdir("/data");
  FS.mkdir("/data/korvanta");
  FS.mount(IDBFS, {}, "/data/korvanta");
  addRunDependency("korvanta-prefs");
  FS.syncfs(true, function (error) {
    if (error) console.log("korvanta: stored preferences could not be read: " + error);
    removeRunDependency("korvanta-prefs");
  });
});

// Copies the preferences to the browser's storage after each write; writes that come while a
// copy is under way are gathered into one more copy after it.
(function () {
  var busy = false, again = false;
  function persist() {
    if (busy) { again = true; return; }
    busy = true;
    FS.syncfs(false, function (error) {
      busy = false;
      if (error) console.log("korvanta: stored preferences could not be saved: " + error);
      Module["korvantaSaved"] = (Module["korvantaSaved"] || 0) + 1;
      if (again) { again = false; persist(); }
    });
  }
  Module["korvantaPersist"] = persist;
})();
