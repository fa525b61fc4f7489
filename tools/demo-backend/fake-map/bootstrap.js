// Demo map vendor, bootstrap: prepares the namespace's loader hook and writes a script tag for
// its main script, the way a vendor bootstrap does. The page discards that write and loads
// the main script itself.
(function () {
  var qq = (window.qq = window.qq || {});
  qq.maps = qq.maps || {};
  qq.maps.__load = function (define) {
    define();
  };
  function getScript(src) {
    document.write('<script src="' + src + '" type="text/javascript"></script>');
  }
  getScript("__MAIN_SCRIPT_URL__");
})();
