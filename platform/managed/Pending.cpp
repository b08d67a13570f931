namespace Managed { class Image;  void RegisterCollectionClasses(Image*) {} }
